PRAGMA [main].legacy_alter_table = on;
PRAGMA [main].foreign_keys = off;
SAVEPOINT [dorvane_apply_design_transaction];
CREATE TABLE [main].[fresh](
  [id] INTEGER PRIMARY KEY, 
  [parent_id] INTEGER REFERENCES [parent]([id]) ON DELETE CASCADE, 
  [v] TEXT);
RELEASE [dorvane_apply_design_transaction];
PRAGMA [main].foreign_keys = on;
PRAGMA [main].legacy_alter_table = off;
