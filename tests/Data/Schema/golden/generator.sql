-- Golden texts of the DDL generator, one section per operation (line breaks are CR LF in
-- the generated text).
-- @@ GenerateTableScript
CREATE TABLE [main].[t](
  [id] INTEGER PRIMARY KEY AUTOINCREMENT, 
  [name] VARCHAR(20) CONSTRAINT [nn] NOT NULL ON CONFLICT ABORT UNIQUE DEFAULT 'it''s' COLLATE NOCASE, 
  [unit price] NUMERIC(10, 2) DEFAULT 0 CONSTRAINT [positive] CHECK([unit price] >= 0), 
  [parent_id] INTEGER REFERENCES [parent]([id]) ON DELETE CASCADE, 
  [total] GENERATED ALWAYS AS ([unit price] * 2) STORED, 
  CONSTRAINT [fk_pair] FOREIGN KEY([parent_id], [name]) REFERENCES [parent]([id], [label]) ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED, 
  CHECK(name <> ''), 
  CONSTRAINT [u_name_price] UNIQUE([name], [unit price] DESC));

CREATE INDEX [main].[idx_name]
ON [t]([name] COLLATE [NOCASE] DESC)
WHERE
  [unit price] > 0;

CREATE UNIQUE INDEX [main].[u_lower] ON [t](LOWER ([name]));

CREATE TRIGGER [main].[trg] AFTER UPDATE OF [name] ON [t] FOR EACH ROW WHEN [new].[unit price] > 0
BEGIN
  UPDATE
    [t]
  SET
    [parent_id] = NULL
  WHERE
    [id] = [new].[id];
END;
-- @@ GenerateCreateTable omitting constraints
CREATE TABLE [main].[t](
  [id] INTEGER, 
  [name] VARCHAR(20), 
  [unit price] NUMERIC(10, 2), 
  [parent_id] INTEGER, 
  [total])
-- @@ GenerateBaseCreateTable
CREATE TABLE [copy](
  [id] INTEGER, 
  [name] VARCHAR(20) NOT NULL, 
  [unit price] NUMERIC(10, 2), 
  [parent_id] INTEGER, 
  [total])
-- @@ GenerateBaseCreateIndex
CREATE INDEX [idx_name] ON [t]([name] DESC)
-- @@ GenerateCreateTable temporary
CREATE TEMPORARY TABLE [temp].[scratch]([x])
-- @@ GenerateCreateTrigger temporary
CREATE TEMPORARY TRIGGER [tmp_trg] BEFORE DELETE ON [main].[t]
BEGIN
  SELECT RAISE(ABORT, 'no');
END
-- @@ GenerateViewScript
CREATE VIEW [main].[v](
  [a], 
  [b])
AS
SELECT 
       [id], 
       [name]
FROM   [t]
WHERE  [id] > 1;

CREATE TRIGGER [main].[v_ins] INSTEAD OF INSERT ON [v]
BEGIN
  INSERT INTO [t]
    ([name])
    VALUES ([new].[b]);
END;
-- @@ GenerateCreateVirtualTable
CREATE VIRTUAL TABLE [main].[docs] USING [fts5](
  title, 
  body, 
  tokenize = 'porter')
-- @@ GenerateColumnDefinition
[note] TEXT DEFAULT ''
-- @@ GenerateAddColumn
ALTER TABLE [main].[t] ADD COLUMN [note] TEXT DEFAULT ''
-- @@ GenerateRenameTable
ALTER TABLE [main].[t] RENAME TO [t2]
-- @@ GenerateRenameTable qualified
ALTER TABLE [aux].[t1] RENAME TO [t2]
-- @@ GenerateRenameColumn
ALTER TABLE [main].[t] RENAME COLUMN [unit price] TO [price]
-- @@ GenerateDropColumn
ALTER TABLE [main].[t] DROP COLUMN [parent_id]
-- @@ GenerateDropIndex
DROP INDEX [main].[idx_name]
-- @@ GenerateDropTrigger
DROP TRIGGER [main].[trg]
-- @@ GenerateDropTrigger schema
DROP TRIGGER [temp].[tmp_trg]
-- @@ GenerateDropView
DROP VIEW IF EXISTS [main].[v]
-- @@ GenerateDropTable
DROP TABLE IF EXISTS [main].[t]
-- @@ GenerateDropTable virtual
DROP TABLE IF EXISTS [main].[docs]
-- @@ GenerateDeleteAll
DELETE FROM
  [main].[t]
-- @@ GenerateDeleteAll temporary
DELETE FROM
  [temp].[scratch]
-- @@ GenerateBegin
BEGIN
-- @@ GenerateCommit
COMMIT
-- @@ GenerateSavepoint
SAVEPOINT [dorvane_apply_design_transaction]
-- @@ GenerateRollbackTo
ROLLBACK TO [dorvane_apply_design_transaction]
-- @@ GenerateRelease
RELEASE [dorvane_apply_design_transaction]
-- @@ GeneratePragma
PRAGMA foreign_keys = off
-- @@ GeneratePragma integer
PRAGMA [main].page_size = 4096
-- @@ GeneratePragma text
PRAGMA encoding = 'UTF-8'
-- @@ GenerateCopyData
INSERT INTO [main].[parent]([_rowid_], [label])
SELECT [rowid], [name]
FROM [main].[t]
-- @@ GenerateSchemaSqlUpdate
UPDATE [main].[sqlite_master] SET [sql] = 'CREATE TABLE "it''s"(a)' WHERE [type] = 'table' AND [name] = 'it''s'
-- @@ GenerateSchemaSqlUpdate temp
UPDATE [sqlite_temp_master] SET [sql] = 'x' WHERE [type] = 'index' AND [name] = 'i'
-- @@ GenerateAlterColumnNotNull set
ALTER TABLE [main].[t] ALTER COLUMN [name] SET NOT NULL ON CONFLICT FAIL
-- @@ GenerateAlterColumnNotNull drop
ALTER TABLE [main].[t] ALTER COLUMN [name] DROP NOT NULL
-- @@ GenerateAddCheckConstraint
ALTER TABLE [main].[t] ADD CONSTRAINT [ck] CHECK (length(name) > 0)
-- @@ GenerateDropConstraint
ALTER TABLE [main].[t] DROP CONSTRAINT [ck]
