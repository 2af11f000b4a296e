SAVEPOINT [dorvane_apply_design_transaction];
DROP INDEX [main].[parent_extra];
ALTER TABLE [main].[parent] DROP COLUMN [note];
CREATE INDEX [main].[parent_extra] ON [parent]([extra]);
RELEASE [dorvane_apply_design_transaction];
