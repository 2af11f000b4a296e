PRAGMA [main].legacy_alter_table = on;
PRAGMA [main].foreign_keys = off;
SAVEPOINT [dorvane_apply_design_transaction];
DROP INDEX [main].[parent_name];
DROP INDEX [main].[parent_extra];
DROP TRIGGER [main].[parent_ins];
ALTER TABLE [main].[parent] RENAME TO [_dorvane_temp_table_1];
CREATE TABLE [main].[parent](
  [id] INTEGER PRIMARY KEY AUTOINCREMENT, 
  [name] TEXT NOT NULL, 
  [note] TEXT, 
  [data] BLOB, 
  [extra] BIGINT);
INSERT OR ABORT INTO [main].[parent]([rowid], [id], [name], [note], [data], [extra])
SELECT [rowid], [id], [name], [note], [data], [extra]
FROM [main].[_dorvane_temp_table_1];
UPDATE [main].[sqlite_sequence] SET seq = max(seq, coalesce((SELECT seq FROM [main].[sqlite_sequence] WHERE name = '_dorvane_temp_table_1'), 0)) WHERE name = 'parent';
INSERT INTO [main].[sqlite_sequence](name, seq) SELECT 'parent', seq FROM [main].[sqlite_sequence] WHERE name = '_dorvane_temp_table_1' AND NOT EXISTS (SELECT 1 FROM [main].[sqlite_sequence] WHERE name = 'parent');
DROP TABLE IF EXISTS [main].[_dorvane_temp_table_1];
CREATE INDEX [main].[parent_name] ON [parent]([name]);
CREATE INDEX [main].[parent_extra]
ON [parent](
  [extra], 
  [note]);
CREATE TRIGGER [main].[parent_ins] AFTER INSERT ON [parent]
BEGIN
  INSERT INTO [log]
    VALUES ([new].[name]);
END;
RELEASE [dorvane_apply_design_transaction];
PRAGMA [main].foreign_keys = on;
PRAGMA [main].legacy_alter_table = off;
