SAVEPOINT [dorvane_apply_design_transaction];
ALTER TABLE [main].[parent] ADD COLUMN [added] TEXT;
PRAGMA writable_schema = on;
UPDATE [main].[sqlite_master] SET [sql] = 'CREATE TABLE parent(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    note TEXT,
    data BLOB,
    extra INTEGER,
    [added] TEXT
)' WHERE [type] = 'table' AND [name] = 'parent' AND [sql] = 'CREATE TABLE parent(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    note TEXT,
    data BLOB,
    extra INTEGER
, [added] TEXT)';
PRAGMA writable_schema = off;
RELEASE [dorvane_apply_design_transaction];
