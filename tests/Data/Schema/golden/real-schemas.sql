-- @@ "Größe [x]", default, generated
CREATE TABLE [main]."Größe [x]"(
  [Spalte ä] TEXT PRIMARY KEY ON CONFLICT IGNORE, 
  [my col] INTEGER REFERENCES [parent]([id]) ON DELETE SET DEFAULT MATCH SIMPLE, 
  [x"y] BLOB NOT NULL ON CONFLICT FAIL, 
  [Ä] TEXT UNIQUE DEFAULT 'a''b' COLLATE NOCASE);
-- @@ "Größe [x]", default, parsed
CREATE TABLE "Größe [x]"(
  "Spalte ä" TEXT PRIMARY KEY ON CONFLICT IGNORE, 
  [my col] INTEGER REFERENCES [parent]([id]) ON DELETE SET DEFAULT MATCH SIMPLE, 
  "x""y" BLOB NOT NULL ON CONFLICT FAIL, 
  `Ä` TEXT UNIQUE COLLATE NOCASE DEFAULT 'a''b')
-- @@ kv, default, generated
CREATE TABLE [main].[kv](
  [k] TEXT PRIMARY KEY, 
  [v] ANY) WITHOUT ROWID;
-- @@ kv, default, parsed
CREATE TABLE [kv](
  [k] TEXT PRIMARY KEY, 
  [v] ANY) WITHOUT ROWID
-- @@ orders, default, generated
CREATE TABLE [main].[orders](
  [id] INTEGER PRIMARY KEY AUTOINCREMENT, 
  [customer_name] VARCHAR(200) NOT NULL CHECK(LENGTH ([customer_name]) > 0
  AND [customer_name] NOT LIKE '% %'
  AND [customer_name] <> 'nobody'
  OR [customer_name] = 'x'), 
  [amount] NUMERIC(10, 2) DEFAULT 0.0 CONSTRAINT [positive] CHECK([amount] >= 0), 
  [status] TEXT DEFAULT 'new' CHECK([status] IN ('new', 'paid', 'shipped', 'cancelled', 'returned', 'lost')), 
  [created] TEXT DEFAULT CURRENT_TIMESTAMP, 
  [note] TEXT COLLATE NOCASE, 
  [parent_id] INTEGER, 
  [parent_label] TEXT, 
  [total] REAL GENERATED ALWAYS AS ([amount] * 1.2) STORED, 
  CONSTRAINT [fk_parent] FOREIGN KEY([parent_id], [parent_label]) REFERENCES [parent]([id], [label]) ON DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED, 
  CHECK([amount] < 1000000
  AND [status] <> 'lost'
  AND ([note] IS NULL
  OR LENGTH ([note]) < 4000)
  AND [created] IS NOT NULL), 
  UNIQUE([customer_name], [created] DESC) ON CONFLICT REPLACE);

CREATE INDEX [main].[orders_lower]
ON [orders](
  LOWER ([customer_name]), 
  [amount] DESC, 
  COALESCE ([note], [customer_name], [status], 'none at all') || 'x')
WHERE
  [status] <> 'cancelled'
    AND [amount] > 0
    AND [note] IS NOT NULL
    AND [created] > '2020-01-01';

CREATE UNIQUE INDEX [main].[orders_one]
ON [orders]([customer_name] COLLATE [NOCASE]);

CREATE INDEX [main].[orders_status] ON [orders]([status]);

CREATE TRIGGER [main].[orders_paid] AFTER UPDATE OF [status] ON [orders] FOR EACH ROW WHEN [new].[status] = 'paid'
                                                                                             AND [old].[status] <> 'paid'
                                                                                             AND [new].[amount] > 0
                                                                                             AND [new].[note] IS NOT NULL
BEGIN
  UPDATE
    [orders]
  SET
    [note] = COALESCE ([note], '') || 'paid on ' || DATETIME ('now')
  WHERE
    [id] = [new].[id];
  INSERT INTO [parent]
    (
    [id], 
    [label])
    VALUES ([new].[id], 'order ' || [new].[id]);
END;
-- @@ orders, default, parsed
CREATE TABLE [orders](
  [id] INTEGER PRIMARY KEY AUTOINCREMENT, 
  [customer_name] VARCHAR(200) NOT NULL CHECK(length(customer_name) > 0 AND customer_name NOT LIKE '% %'
          AND customer_name <> 'nobody' OR customer_name = 'x'), 
  [amount] NUMERIC(10, 2) DEFAULT 0.0 CONSTRAINT [positive] CHECK([amount] >= 0), 
  [status] TEXT DEFAULT 'new' CHECK(status IN ('new', 'paid', 'shipped', 'cancelled', 'returned', 'lost')), 
  [created] TEXT DEFAULT CURRENT_TIMESTAMP, 
  [note] TEXT COLLATE NOCASE, 
  [parent_id] INTEGER, 
  [parent_label] TEXT, 
  [total] REAL GENERATED ALWAYS AS ([amount] * 1.2) STORED, 
  CONSTRAINT [fk_parent] FOREIGN KEY([parent_id], [parent_label]) REFERENCES [parent]([id], [label]) ON DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED, 
  CHECK(amount < 1000000 AND status <> 'lost' AND (note IS NULL OR length(note) < 4000) AND created IS NOT NULL), 
  UNIQUE([customer_name], [created] DESC) ON CONFLICT REPLACE)
-- @@ orders_lower, default, parsed
CREATE INDEX [orders_lower]
ON [orders](
  LOWER ([customer_name]), 
  [amount] DESC, 
  COALESCE ([note], [customer_name], [status], 'none at all') || 'x')
WHERE
  [status] <> 'cancelled'
    AND [amount] > 0
    AND [note] IS NOT NULL
    AND [created] > '2020-01-01'
-- @@ orders_one, default, parsed
CREATE UNIQUE INDEX [orders_one] ON [orders]([customer_name] COLLATE [NOCASE])
-- @@ orders_status, default, parsed
CREATE INDEX [orders_status] ON [orders]([status])
-- @@ orders_paid, default, parsed
CREATE TRIGGER [orders_paid] AFTER UPDATE OF [status] ON [orders] FOR EACH ROW WHEN [new].[status] = 'paid'
                                                                                      AND [old].[status] <> 'paid'
                                                                                      AND [new].[amount] > 0
                                                                                      AND [new].[note] IS NOT NULL
BEGIN
  UPDATE
    [orders]
  SET
    [note] = COALESCE ([note], '') || 'paid on ' || DATETIME ('now')
  WHERE
    [id] = [new].[id];
  INSERT INTO [parent]
    (
    [id], 
    [label])
    VALUES ([new].[id], 'order ' || [new].[id]);
END
-- @@ parent, default, generated
CREATE TABLE [main].[parent](
  [id] INTEGER, 
  [label] TEXT, 
  PRIMARY KEY([id], [label]));
-- @@ parent, default, parsed
CREATE TABLE [parent](
  [id] INTEGER, 
  [label] TEXT, 
  PRIMARY KEY([id], [label]))
-- @@ s, default, generated
CREATE TABLE [main].[s](
  [id] INTEGER PRIMARY KEY, 
  [price] REAL NOT NULL, 
  [qty] INTEGER, 
  [total] REAL GENERATED ALWAYS AS ([price] * [qty]) VIRTUAL) STRICT;
-- @@ s, default, parsed
CREATE TABLE [s](
  [id] INTEGER PRIMARY KEY, 
  [price] REAL NOT NULL, 
  [qty] INTEGER, 
  [total] REAL GENERATED ALWAYS AS ([price] * [qty]) VIRTUAL) STRICT
-- @@ wide, default, generated
CREATE TABLE [main].[wide](
  [c1] INTEGER NOT NULL, 
  [c2] TEXT, 
  [c3] REAL, 
  [c4] BLOB, 
  [c5] "long type name"(12, 4), 
  [c6] INTEGER REFERENCES [parent]([id]), 
  [c7] TEXT DEFAULT (lower('ABC')), 
  [c8] INTEGER UNIQUE, 
  [c9] TEXT CHECK([c9] IS NULL
  OR LENGTH ([c9]) BETWEEN 1 AND 20
  AND [c9] NOT GLOB '*[0-9]*'), 
  [c10] INTEGER);

CREATE INDEX [main].[wide_c1] ON [wide]([c1]);
-- @@ wide, default, parsed
CREATE TABLE [wide](
  [c1] INTEGER NOT NULL, 
  [c2] TEXT, 
  [c3] REAL, 
  [c4] BLOB, 
  [c5] "long type name"(12, 4), 
  [c6] INTEGER REFERENCES [parent]([id]), 
  [c7] TEXT DEFAULT (lower('ABC')), 
  [c8] INTEGER UNIQUE, 
  [c9] TEXT CHECK(c9 IS NULL OR length(c9) BETWEEN 1 AND 20 AND c9 NOT GLOB '*[0-9]*'), 
  [c10] INTEGER)
-- @@ wide_c1, default, parsed
CREATE INDEX [wide_c1] ON [wide]([c1])
-- @@ order_names, default, generated
CREATE VIEW [main].[order_names]
AS
SELECT 
       [o].[id], 
       [o].[customer_name] AS [name], 
       [p].[label]
FROM   [orders] [o]
       LEFT JOIN [parent] [p] ON [p].[id] = [o].[parent_id]
WHERE  [o].[amount] > 10 AND [o].[status] IN ('paid', 'shipped')
ORDER  BY 2;
-- @@ order_names, default, parsed
CREATE VIEW [order_names]
AS
SELECT 
       [o].[id], 
       [o].[customer_name] AS [name], 
       [p].[label]
FROM   [orders] [o]
       LEFT JOIN [parent] [p] ON [p].[id] = [o].[parent_id]
WHERE  [o].[amount] > 10 AND [o].[status] IN ('paid', 'shipped')
ORDER  BY 2
-- @@ "Größe [x]", lower case, indent 4, generated
create table [main]."Größe [x]"(
    [Spalte ä] TEXT primary key on conflict ignore, 
    [my col] INTEGER references [parent]([id]) on delete set default match simple, 
    [x"y] BLOB not null on conflict fail, 
    [Ä] TEXT unique default 'a''b' collate NOCASE);
-- @@ "Größe [x]", lower case, indent 4, parsed
create table "Größe [x]"(
    "Spalte ä" TEXT primary key on conflict ignore, 
    [my col] INTEGER references [parent]([id]) on delete set default match simple, 
    "x""y" BLOB not null on conflict fail, 
    `Ä` TEXT unique collate NOCASE default 'a''b')
-- @@ kv, lower case, indent 4, generated
create table [main].[kv](
    [k] TEXT primary key, 
    [v] ANY) without rowid;
-- @@ kv, lower case, indent 4, parsed
create table [kv](
    [k] TEXT primary key, 
    [v] ANY) without rowid
-- @@ orders, lower case, indent 4, generated
create table [main].[orders](
    [id] INTEGER primary key autoincrement, 
    [customer_name] VARCHAR(200) not null check(LENGTH ([customer_name]) > 0
  AND [customer_name] NOT LIKE '% %'
  AND [customer_name] <> 'nobody'
  OR [customer_name] = 'x'), 
    [amount] NUMERIC(10, 2) default 0.0 constraint [positive] check([amount] >= 0), 
    [status] TEXT default 'new' check([status] IN ('new', 'paid', 'shipped', 'cancelled', 'returned', 'lost')), 
    [created] TEXT default CURRENT_TIMESTAMP, 
    [note] TEXT collate NOCASE, 
    [parent_id] INTEGER, 
    [parent_label] TEXT, 
    [total] REAL generated always as ([amount] * 1.2) stored, 
    constraint [fk_parent] foreign key([parent_id], [parent_label]) references [parent]([id], [label]) on delete cascade on update set null deferrable initially deferred, 
    check([amount] < 1000000
  AND [status] <> 'lost'
  AND ([note] IS NULL
  OR LENGTH ([note]) < 4000)
  AND [created] IS NOT NULL), 
    unique([customer_name], [created] desc) on conflict replace);

create index [main].[orders_lower]
on [orders](
    LOWER ([customer_name]), 
    [amount] desc, 
    COALESCE ([note], [customer_name], [status], 'none at all') || 'x')
where
    [status] <> 'cancelled'
      and [amount] > 0
      and [note] is not null
      and [created] > '2020-01-01';

create unique index [main].[orders_one]
on [orders]([customer_name] collate [NOCASE]);

create index [main].[orders_status] on [orders]([status]);

create trigger [main].[orders_paid] after update of [status] on [orders] for each row when [new].[status] = 'paid'
                                                                                             and [old].[status] <> 'paid'
                                                                                             and [new].[amount] > 0
                                                                                             and [new].[note] is not null
begin
    update
        [orders]
    set
        [note] = COALESCE ([note], '') || 'paid on ' || DATETIME ('now')
    where
        [id] = [new].[id];
    insert into [parent]
        (
        [id], 
        [label])
        values ([new].[id], 'order ' || [new].[id]);
end;
-- @@ orders, lower case, indent 4, parsed
create table [orders](
    [id] INTEGER primary key autoincrement, 
    [customer_name] VARCHAR(200) not null check(length(customer_name) > 0 AND customer_name NOT LIKE '% %'
          AND customer_name <> 'nobody' OR customer_name = 'x'), 
    [amount] NUMERIC(10, 2) default 0.0 constraint [positive] check([amount] >= 0), 
    [status] TEXT default 'new' check(status IN ('new', 'paid', 'shipped', 'cancelled', 'returned', 'lost')), 
    [created] TEXT default current_timestamp, 
    [note] TEXT collate NOCASE, 
    [parent_id] INTEGER, 
    [parent_label] TEXT, 
    [total] REAL generated always as ([amount] * 1.2) stored, 
    constraint [fk_parent] foreign key([parent_id], [parent_label]) references [parent]([id], [label]) on delete cascade on update set null deferrable initially deferred, 
    check(amount < 1000000 AND status <> 'lost' AND (note IS NULL OR length(note) < 4000) AND created IS NOT NULL), 
    unique([customer_name], [created] desc) on conflict replace)
-- @@ orders_lower, lower case, indent 4, parsed
create index [orders_lower]
on [orders](
    LOWER ([customer_name]), 
    [amount] desc, 
    COALESCE ([note], [customer_name], [status], 'none at all') || 'x')
where
    [status] <> 'cancelled'
      and [amount] > 0
      and [note] is not null
      and [created] > '2020-01-01'
-- @@ orders_one, lower case, indent 4, parsed
create unique index [orders_one] on [orders]([customer_name] collate [NOCASE])
-- @@ orders_status, lower case, indent 4, parsed
create index [orders_status] on [orders]([status])
-- @@ orders_paid, lower case, indent 4, parsed
create trigger [orders_paid] after update of [status] on [orders] for each row when [new].[status] = 'paid'
                                                                                      and [old].[status] <> 'paid'
                                                                                      and [new].[amount] > 0
                                                                                      and [new].[note] is not null
begin
    update
        [orders]
    set
        [note] = COALESCE ([note], '') || 'paid on ' || DATETIME ('now')
    where
        [id] = [new].[id];
    insert into [parent]
        (
        [id], 
        [label])
        values ([new].[id], 'order ' || [new].[id]);
end
-- @@ parent, lower case, indent 4, generated
create table [main].[parent](
    [id] INTEGER, 
    [label] TEXT, 
    primary key([id], [label]));
-- @@ parent, lower case, indent 4, parsed
create table [parent](
    [id] INTEGER, 
    [label] TEXT, 
    primary key([id], [label]))
-- @@ s, lower case, indent 4, generated
create table [main].[s](
    [id] INTEGER primary key, 
    [price] REAL not null, 
    [qty] INTEGER, 
    [total] REAL generated always as ([price] * [qty]) virtual) strict;
-- @@ s, lower case, indent 4, parsed
create table [s](
    [id] INTEGER primary key, 
    [price] REAL not null, 
    [qty] INTEGER, 
    [total] REAL generated always as ([price] * [qty]) virtual) strict
-- @@ wide, lower case, indent 4, generated
create table [main].[wide](
    [c1] INTEGER not null, 
    [c2] TEXT, 
    [c3] REAL, 
    [c4] BLOB, 
    [c5] "long type name"(12, 4), 
    [c6] INTEGER references [parent]([id]), 
    [c7] TEXT default (lower('ABC')), 
    [c8] INTEGER unique, 
    [c9] TEXT check([c9] IS NULL
  OR LENGTH ([c9]) BETWEEN 1 AND 20
  AND [c9] NOT GLOB '*[0-9]*'), 
    [c10] INTEGER);

create index [main].[wide_c1] on [wide]([c1]);
-- @@ wide, lower case, indent 4, parsed
create table [wide](
    [c1] INTEGER not null, 
    [c2] TEXT, 
    [c3] REAL, 
    [c4] BLOB, 
    [c5] "long type name"(12, 4), 
    [c6] INTEGER references [parent]([id]), 
    [c7] TEXT default (lower('ABC')), 
    [c8] INTEGER unique, 
    [c9] TEXT check(c9 IS NULL OR length(c9) BETWEEN 1 AND 20 AND c9 NOT GLOB '*[0-9]*'), 
    [c10] INTEGER)
-- @@ wide_c1, lower case, indent 4, parsed
create index [wide_c1] on [wide]([c1])
-- @@ order_names, lower case, indent 4, generated
create view [main].[order_names]
as
select 
       [o].[id], 
       [o].[customer_name] AS [name], 
       [p].[label]
from   [orders] [o]
       left join [parent] [p] on [p].[id] = [o].[parent_id]
where  [o].[amount] > 10 and [o].[status] in ('paid', 'shipped')
order  by 2;
-- @@ order_names, lower case, indent 4, parsed
create view [order_names]
as
select 
       [o].[id], 
       [o].[customer_name] AS [name], 
       [p].[label]
from   [orders] [o]
       left join [parent] [p] on [p].[id] = [o].[parent_id]
where  [o].[amount] > 10 and [o].[status] in ('paid', 'shipped')
order  by 2
-- @@ "Größe [x]", double quotes, generated
CREATE TABLE "main"."Größe [x]"(
  "Spalte ä" TEXT PRIMARY KEY ON CONFLICT IGNORE, 
  "my col" INTEGER REFERENCES "parent"("id") ON DELETE SET DEFAULT MATCH SIMPLE, 
  "x""y" BLOB NOT NULL ON CONFLICT FAIL, 
  "Ä" TEXT UNIQUE DEFAULT 'a''b' COLLATE NOCASE);
-- @@ "Größe [x]", double quotes, parsed
CREATE TABLE "Größe [x]"(
  "Spalte ä" TEXT PRIMARY KEY ON CONFLICT IGNORE, 
  [my col] INTEGER REFERENCES "parent"("id") ON DELETE SET DEFAULT MATCH SIMPLE, 
  "x""y" BLOB NOT NULL ON CONFLICT FAIL, 
  `Ä` TEXT UNIQUE COLLATE NOCASE DEFAULT 'a''b')
-- @@ kv, double quotes, generated
CREATE TABLE "main"."kv"(
  "k" TEXT PRIMARY KEY, 
  "v" ANY) WITHOUT ROWID;
-- @@ kv, double quotes, parsed
CREATE TABLE "kv"(
  "k" TEXT PRIMARY KEY, 
  "v" ANY) WITHOUT ROWID
-- @@ orders, double quotes, generated
CREATE TABLE "main"."orders"(
  "id" INTEGER PRIMARY KEY AUTOINCREMENT, 
  "customer_name" VARCHAR(200) NOT NULL CHECK(LENGTH ([customer_name]) > 0
  AND [customer_name] NOT LIKE '% %'
  AND [customer_name] <> 'nobody'
  OR [customer_name] = 'x'), 
  "amount" NUMERIC(10, 2) DEFAULT 0.0 CONSTRAINT "positive" CHECK([amount] >= 0), 
  "status" TEXT DEFAULT 'new' CHECK([status] IN ('new', 'paid', 'shipped', 'cancelled', 'returned', 'lost')), 
  "created" TEXT DEFAULT CURRENT_TIMESTAMP, 
  "note" TEXT COLLATE NOCASE, 
  "parent_id" INTEGER, 
  "parent_label" TEXT, 
  "total" REAL GENERATED ALWAYS AS ([amount] * 1.2) STORED, 
  CONSTRAINT "fk_parent" FOREIGN KEY("parent_id", "parent_label") REFERENCES "parent"("id", "label") ON DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED, 
  CHECK([amount] < 1000000
  AND [status] <> 'lost'
  AND ([note] IS NULL
  OR LENGTH ([note]) < 4000)
  AND [created] IS NOT NULL), 
  UNIQUE("customer_name", "created" DESC) ON CONFLICT REPLACE);

CREATE INDEX "main"."orders_lower"
ON "orders"(
  LOWER ([customer_name]), 
  "amount" DESC, 
  COALESCE ([note], [customer_name], [status], 'none at all') || 'x')
WHERE
  [status] <> 'cancelled'
    AND [amount] > 0
    AND [note] IS NOT NULL
    AND [created] > '2020-01-01';

CREATE UNIQUE INDEX "main"."orders_one"
ON "orders"("customer_name" COLLATE "NOCASE");

CREATE INDEX "main"."orders_status" ON "orders"("status");

CREATE TRIGGER "main"."orders_paid" AFTER UPDATE OF "status" ON "orders" FOR EACH ROW WHEN [new].[status] = 'paid'
                                                                                             AND [old].[status] <> 'paid'
                                                                                             AND [new].[amount] > 0
                                                                                             AND [new].[note] IS NOT NULL
BEGIN
  UPDATE
    [orders]
  SET
    [note] = COALESCE ([note], '') || 'paid on ' || DATETIME ('now')
  WHERE
    [id] = [new].[id];
  INSERT INTO [parent]
    (
    [id], 
    [label])
    VALUES ([new].[id], 'order ' || [new].[id]);
END;
-- @@ orders, double quotes, parsed
CREATE TABLE "orders"(
  "id" INTEGER PRIMARY KEY AUTOINCREMENT, 
  "customer_name" VARCHAR(200) NOT NULL CHECK(length(customer_name) > 0 AND customer_name NOT LIKE '% %'
          AND customer_name <> 'nobody' OR customer_name = 'x'), 
  "amount" NUMERIC(10, 2) DEFAULT 0.0 CONSTRAINT "positive" CHECK("amount" >= 0), 
  "status" TEXT DEFAULT 'new' CHECK(status IN ('new', 'paid', 'shipped', 'cancelled', 'returned', 'lost')), 
  "created" TEXT DEFAULT CURRENT_TIMESTAMP, 
  "note" TEXT COLLATE NOCASE, 
  "parent_id" INTEGER, 
  "parent_label" TEXT, 
  "total" REAL GENERATED ALWAYS AS ("amount" * 1.2) STORED, 
  CONSTRAINT "fk_parent" FOREIGN KEY("parent_id", "parent_label") REFERENCES "parent"("id", "label") ON DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED, 
  CHECK(amount < 1000000 AND status <> 'lost' AND (note IS NULL OR length(note) < 4000) AND created IS NOT NULL), 
  UNIQUE("customer_name", "created" DESC) ON CONFLICT REPLACE)
-- @@ orders_lower, double quotes, parsed
CREATE INDEX "orders_lower"
ON "orders"(
  LOWER ("customer_name"), 
  "amount" DESC, 
  COALESCE ("note", "customer_name", "status", 'none at all') || 'x')
WHERE
  "status" <> 'cancelled'
    AND "amount" > 0
    AND "note" IS NOT NULL
    AND "created" > '2020-01-01'
-- @@ orders_one, double quotes, parsed
CREATE UNIQUE INDEX "orders_one" ON "orders"("customer_name" COLLATE "NOCASE")
-- @@ orders_status, double quotes, parsed
CREATE INDEX "orders_status" ON "orders"("status")
-- @@ orders_paid, double quotes, parsed
CREATE TRIGGER "orders_paid" AFTER UPDATE OF "status" ON "orders" FOR EACH ROW WHEN "new"."status" = 'paid'
                                                                                      AND "old"."status" <> 'paid'
                                                                                      AND "new"."amount" > 0
                                                                                      AND "new"."note" IS NOT NULL
BEGIN
  UPDATE
    "orders"
  SET
    "note" = COALESCE ("note", '') || 'paid on ' || DATETIME ('now')
  WHERE
    "id" = "new"."id";
  INSERT INTO "parent"
    (
    "id", 
    "label")
    VALUES ("new"."id", 'order ' || "new"."id");
END
-- @@ parent, double quotes, generated
CREATE TABLE "main"."parent"(
  "id" INTEGER, 
  "label" TEXT, 
  PRIMARY KEY("id", "label"));
-- @@ parent, double quotes, parsed
CREATE TABLE "parent"(
  "id" INTEGER, 
  "label" TEXT, 
  PRIMARY KEY("id", "label"))
-- @@ s, double quotes, generated
CREATE TABLE "main"."s"(
  "id" INTEGER PRIMARY KEY, 
  "price" REAL NOT NULL, 
  "qty" INTEGER, 
  "total" REAL GENERATED ALWAYS AS ([price] * [qty]) VIRTUAL) STRICT;
-- @@ s, double quotes, parsed
CREATE TABLE "s"(
  "id" INTEGER PRIMARY KEY, 
  "price" REAL NOT NULL, 
  "qty" INTEGER, 
  "total" REAL GENERATED ALWAYS AS ("price" * "qty") VIRTUAL) STRICT
-- @@ wide, double quotes, generated
CREATE TABLE "main"."wide"(
  "c1" INTEGER NOT NULL, 
  "c2" TEXT, 
  "c3" REAL, 
  "c4" BLOB, 
  "c5" "long type name"(12, 4), 
  "c6" INTEGER REFERENCES "parent"("id"), 
  "c7" TEXT DEFAULT (lower('ABC')), 
  "c8" INTEGER UNIQUE, 
  "c9" TEXT CHECK([c9] IS NULL
  OR LENGTH ([c9]) BETWEEN 1 AND 20
  AND [c9] NOT GLOB '*[0-9]*'), 
  "c10" INTEGER);

CREATE INDEX "main"."wide_c1" ON "wide"("c1");
-- @@ wide, double quotes, parsed
CREATE TABLE "wide"(
  "c1" INTEGER NOT NULL, 
  "c2" TEXT, 
  "c3" REAL, 
  "c4" BLOB, 
  "c5" "long type name"(12, 4), 
  "c6" INTEGER REFERENCES "parent"("id"), 
  "c7" TEXT DEFAULT (lower('ABC')), 
  "c8" INTEGER UNIQUE, 
  "c9" TEXT CHECK(c9 IS NULL OR length(c9) BETWEEN 1 AND 20 AND c9 NOT GLOB '*[0-9]*'), 
  "c10" INTEGER)
-- @@ wide_c1, double quotes, parsed
CREATE INDEX "wide_c1" ON "wide"("c1")
-- @@ order_names, double quotes, generated
CREATE VIEW "main"."order_names"
AS
SELECT 
       [o].[id], 
       [o].[customer_name] AS [name], 
       [p].[label]
FROM   [orders] [o]
       LEFT JOIN [parent] [p] ON [p].[id] = [o].[parent_id]
WHERE  [o].[amount] > 10 AND [o].[status] IN ('paid', 'shipped')
ORDER  BY 2;
-- @@ order_names, double quotes, parsed
CREATE VIEW "order_names"
AS
SELECT 
       "o"."id", 
       "o"."customer_name" AS "name", 
       "p"."label"
FROM   "orders" "o"
       LEFT JOIN "parent" "p" ON "p"."id" = "o"."parent_id"
WHERE  "o"."amount" > 10 AND "o"."status" IN ('paid', 'shipped')
ORDER  BY 2
