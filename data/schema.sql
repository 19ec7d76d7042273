-- Tables of vrq.db. The build turns this file, seed.sql and the area data into the seed
-- database. The program creates no table at run time but one: sendjournal (see there).
--
-- Conventions:
--   yes/no      INTEGER NOT NULL DEFAULT 0, holding 0/1 (TRUE/FALSE read as 1/0)
--   date/time   TEXT "yyyy-MM-dd HH:mm:ss"
--   text        VARCHAR(width) or TEXT (long text), COLLATE NOCASE like the old engine's comparisons
--   trades, tradelist: every text column defaults to '' so that filters such as
--               printmoudle='' find rows that never had a value
--
-- tradeslog is not written here: the seed tool creates it from the stored definition
-- of trades (same columns, same order, id a plain integer), so that
-- "insert into tradeslog select * from trades" can never drift.

-- One row per marketplace order.
CREATE TABLE trades (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tid VARCHAR(50) COLLATE NOCASE DEFAULT '',
    num INTEGER,
    seller_nick VARCHAR(50) COLLATE NOCASE DEFAULT '',
    buyer_nick VARCHAR(50) COLLATE NOCASE DEFAULT '',
    pay_time VARCHAR(50) COLLATE NOCASE DEFAULT '',
    total_fee REAL,
    post_fee REAL,
    payment REAL,
    shipping_type VARCHAR(50) COLLATE NOCASE DEFAULT '',
    status VARCHAR(50) COLLATE NOCASE DEFAULT '',
    receiver_name VARCHAR(50) COLLATE NOCASE DEFAULT '',
    receiver_state VARCHAR(50) COLLATE NOCASE DEFAULT '',
    receiver_city VARCHAR(50) COLLATE NOCASE DEFAULT '',
    receiver_district VARCHAR(50) COLLATE NOCASE DEFAULT '',
    receiver_address VARCHAR(250) COLLATE NOCASE DEFAULT '',
    receiver_zip VARCHAR(50) COLLATE NOCASE DEFAULT '',
    receiver_mobile VARCHAR(50) COLLATE NOCASE DEFAULT '',
    receiver_phone VARCHAR(50) COLLATE NOCASE DEFAULT '',
    buyer_message TEXT COLLATE NOCASE DEFAULT '',
    seller_memo TEXT COLLATE NOCASE DEFAULT '',
    printtime TEXT,
    printmoudle VARCHAR(50) COLLATE NOCASE DEFAULT '',
    prnum VARCHAR(50) COLLATE NOCASE DEFAULT '',
    printstatus INTEGER NOT NULL DEFAULT 0,
    alprintstatus INTEGER NOT NULL DEFAULT 0,
    sendstaus INTEGER NOT NULL DEFAULT 0,
    intime TEXT,
    mdtime INTEGER,
    demolist VARCHAR(50) COLLATE NOCASE DEFAULT '',
    prlist INTEGER NOT NULL DEFAULT 0,
    builder VARCHAR(50) COLLATE NOCASE DEFAULT '',
    seller_flag VARCHAR(5) COLLATE NOCASE DEFAULT '',
    area_id VARCHAR(6) COLLATE NOCASE DEFAULT '',
    sprlist INTEGER NOT NULL DEFAULT 0,
    sends INTEGER NOT NULL DEFAULT 0,
    plisttime TEXT,
    sendtime TEXT,
    sendlog VARCHAR(100) COLLATE NOCASE DEFAULT '',
    prlog VARCHAR(100) COLLATE NOCASE DEFAULT '',
    refuse INTEGER NOT NULL DEFAULT 0,
    faq INTEGER DEFAULT 0,
    mgcell TEXT COLLATE NOCASE DEFAULT '0',
    has_buyer_message INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX trades_tid ON trades (tid);
CREATE INDEX trades_seller_nick ON trades (seller_nick);
CREATE INDEX trades_printmoudle ON trades (printmoudle);
CREATE INDEX trades_area_id ON trades (area_id);
CREATE INDEX trades_mgcell ON trades (mgcell);
-- The order check looks orders up by buyer and by address.
CREATE INDEX trades_buyer_nick ON trades (buyer_nick);
CREATE INDEX trades_receiver_address ON trades (receiver_address);
-- The first queue (paid, waybill not printed, not merged, not set aside; the main window's base
-- filter of that page, term for term) with its footer's figures: the program opens on it, and a
-- shop of tens of thousands of orders would otherwise read every one. Only the queue's orders are
-- in it, and only its filter can use it.
CREATE INDEX trades_paid_queue ON trades (status, alprintstatus, faq, mgcell, num, payment)
    WHERE alprintstatus=false and status='买家已付款' and mgcell='0' and faq=0;

-- One row per order line.
CREATE TABLE tradelist (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tid VARCHAR(50) COLLATE NOCASE DEFAULT '',
    num_iid VARCHAR(50) COLLATE NOCASE DEFAULT '',
    seller_nick VARCHAR(50) COLLATE NOCASE DEFAULT '',
    buyer_nick VARCHAR(50) COLLATE NOCASE DEFAULT '',
    title VARCHAR(250) COLLATE NOCASE DEFAULT '',
    price REAL,
    num INTEGER,
    total_fee REAL,
    payment REAL,
    pay_time VARCHAR(50) COLLATE NOCASE DEFAULT '',
    status VARCHAR(50) COLLATE NOCASE DEFAULT '',
    outer_iid VARCHAR(250) COLLATE NOCASE DEFAULT '',
    outer_sku_id VARCHAR(150) COLLATE NOCASE DEFAULT '',
    item_meal_name VARCHAR(50) COLLATE NOCASE DEFAULT '',
    sku_properties_name VARCHAR(150) COLLATE NOCASE DEFAULT '',
    buyer_message TEXT COLLATE NOCASE DEFAULT '',
    seller_memo TEXT COLLATE NOCASE DEFAULT '',
    mdtime INTEGER,
    listtime TEXT,
    listdel INTEGER NOT NULL DEFAULT 0,
    builder VARCHAR(50) COLLATE NOCASE DEFAULT '',
    pic_path VARCHAR(250) COLLATE NOCASE DEFAULT '',
    oid VARCHAR(50) COLLATE NOCASE DEFAULT '',
    mgcell VARCHAR(50) COLLATE NOCASE DEFAULT '',
    refuse INTEGER NOT NULL DEFAULT 0,
    rstatus VARCHAR(50) COLLATE NOCASE DEFAULT ''
);
CREATE INDEX tradelist_tid ON tradelist (tid);
CREATE INDEX tradelist_oid ON tradelist (oid);
-- The data hub's line dataset opens on the filter num_iid=110 (no line) until a window sets its
-- own: found here instead of in every line of a large shop.
CREATE INDEX tradelist_num_iid ON tradelist (num_iid);

-- Open refund requests; emptied and refilled by every order download.
CREATE TABLE refuse (
    tid VARCHAR(50) COLLATE NOCASE,
    oid VARCHAR(50) COLLATE NOCASE,
    good_status VARCHAR(50) COLLATE NOCASE,
    order_status VARCHAR(50) COLLATE NOCASE,
    intime TEXT
);
CREATE INDEX refuse_tid ON refuse (tid);
CREATE INDEX refuse_oid ON refuse (oid);

-- Logistics orders of shipped trades.
CREATE TABLE orders (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    buyer_nick VARCHAR(50) COLLATE NOCASE,
    seller_nick VARCHAR(50) COLLATE NOCASE,
    tid VARCHAR(20) COLLATE NOCASE,
    order_code VARCHAR(20) COLLATE NOCASE,
    status VARCHAR(20) COLLATE NOCASE,
    out_sid VARCHAR(20) COLLATE NOCASE,
    item_title VARCHAR(255) COLLATE NOCASE,
    receiver_name VARCHAR(20) COLLATE NOCASE,
    receiver_phone VARCHAR(30) COLLATE NOCASE,
    receiver_mobile VARCHAR(20) COLLATE NOCASE,
    country VARCHAR(20) COLLATE NOCASE,
    city VARCHAR(20) COLLATE NOCASE,
    state VARCHAR(20) COLLATE NOCASE,
    district VARCHAR(20) COLLATE NOCASE,
    address VARCHAR(120) COLLATE NOCASE,
    zip VARCHAR(10) COLLATE NOCASE,
    company_name VARCHAR(30) COLLATE NOCASE,
    created TEXT,
    intime TEXT,
    sel INTEGER NOT NULL DEFAULT 0,
    lz INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX orders_tid ON orders (tid);
CREATE INDEX orders_seller_nick ON orders (seller_nick);

-- Logistics trace per order; signed is the signed-for flag.
CREATE TABLE lz (
    tid VARCHAR(50) COLLATE NOCASE,
    msg TEXT COLLATE NOCASE,
    signed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX lz_tid ON lz (tid);

-- Shipment confirmations on their way to the gateway: a row is committed before the request
-- leaves and removed together with the recorded reply, so a row found later is a
-- confirmation whose outcome is unknown (the order's state is asked before any new send).
-- Databases seeded before this table existed get it when they are opened (Database::open).
CREATE TABLE sendjournal (
    tid VARCHAR(50) COLLATE NOCASE NOT NULL PRIMARY KEY,
    out_sid VARCHAR(50) COLLATE NOCASE DEFAULT '',
    company_code VARCHAR(50) COLLATE NOCASE DEFAULT '',
    online INTEGER NOT NULL DEFAULT 0,
    started TEXT
);

-- SMS jobs.
CREATE TABLE smslog (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sendmobil TEXT COLLATE NOCASE,
    msgalert VARCHAR(255) COLLATE NOCASE,
    buyer_nick VARCHAR(50) COLLATE NOCASE,
    seller_nick VARCHAR(50) COLLATE NOCASE,
    sendtime TEXT,
    sel INTEGER NOT NULL DEFAULT 0,
    intime TEXT,
    dotime TEXT,
    num INTEGER,
    smstype INTEGER,
    send INTEGER NOT NULL DEFAULT 0,
    faq INTEGER NOT NULL DEFAULT 0,
    ctfaq VARCHAR(255) COLLATE NOCASE,
    smsid VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX smslog_seller_nick ON smslog (seller_nick);

-- SMS gateway account and notice templates per shop.
CREATE TABLE sms (
    seller_nick VARCHAR(50) COLLATE NOCASE,
    msguser VARCHAR(100) COLLATE NOCASE,
    msgpwd VARCHAR(255) COLLATE NOCASE,
    msgalert VARCHAR(255) COLLATE NOCASE,
    sms4 VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX sms_seller_nick ON sms (seller_nick);

-- One row per shop (seller profile).
CREATE TABLE sellerini (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    seller_name VARCHAR(50) COLLATE NOCASE,
    seller_from VARCHAR(50) COLLATE NOCASE,
    seller_state VARCHAR(50) COLLATE NOCASE,
    seller_city VARCHAR(50) COLLATE NOCASE,
    seller_district VARCHAR(50) COLLATE NOCASE,
    seller_zip VARCHAR(50) COLLATE NOCASE,
    seller_address VARCHAR(250) COLLATE NOCASE,
    seller_unit VARCHAR(100) COLLATE NOCASE,
    seller_mobile VARCHAR(50) COLLATE NOCASE,
    seller_phone VARCHAR(50) COLLATE NOCASE,
    seller_sign VARCHAR(100) COLLATE NOCASE,
    other1 VARCHAR(250) COLLATE NOCASE,
    other2 VARCHAR(250) COLLATE NOCASE,
    other3 VARCHAR(250) COLLATE NOCASE,
    other4 VARCHAR(250) COLLATE NOCASE,
    seller_nick VARCHAR(50) COLLATE NOCASE,
    seller_web VARCHAR(250) COLLATE NOCASE,
    seller_title VARCHAR(100) COLLATE NOCASE,
    seller_note VARCHAR(250) COLLATE NOCASE,
    sel INTEGER NOT NULL DEFAULT 0,
    area_id VARCHAR(10) COLLATE NOCASE,
    app_key VARCHAR(100) COLLATE NOCASE,
    app_sercet VARCHAR(255) COLLATE NOCASE,
    sys_ini TEXT COLLATE NOCASE
);
CREATE INDEX sellerini_seller_nick ON sellerini (seller_nick);

-- General settings: exactly one row, id 1 (seed.sql).
CREATE TABLE config (
    id INTEGER PRIMARY KEY,
    lpt1 VARCHAR(255) COLLATE NOCASE,
    lpt2 VARCHAR(255) COLLATE NOCASE,
    reg VARCHAR(50) COLLATE NOCASE,
    filter VARCHAR(100) COLLATE NOCASE,
    tj VARCHAR(50) COLLATE NOCASE,
    grid1 INTEGER NOT NULL DEFAULT 0,
    grid2 INTEGER NOT NULL DEFAULT 0,
    allone INTEGER NOT NULL DEFAULT 0,
    ao INTEGER NOT NULL DEFAULT 0,
    prview INTEGER NOT NULL DEFAULT 0,
    dialog INTEGER NOT NULL DEFAULT 0,
    area VARCHAR(255) COLLATE NOCASE
);

-- Print offsets in whole millimetres: exactly one row (seed.sql).
CREATE TABLE pagesize (
    px1 INTEGER NOT NULL DEFAULT 0,
    py1 INTEGER NOT NULL DEFAULT 0,
    px2 INTEGER NOT NULL DEFAULT 0,
    py2 INTEGER NOT NULL DEFAULT 0,
    sessionkey TEXT COLLATE NOCASE
);

-- Waybill templates in use.
CREATE TABLE prmoudle (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    printmoudle VARCHAR(50) COLLATE NOCASE,
    pname1 VARCHAR(50) COLLATE NOCASE,
    pname2 VARCHAR(50) COLLATE NOCASE,
    company_code VARCHAR(50) COLLATE NOCASE,
    prnum INTEGER,
    path VARCHAR(100) COLLATE NOCASE,
    reg VARCHAR(250) COLLATE NOCASE,
    sel INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX prmoudle_printmoudle ON prmoudle (printmoudle);
CREATE INDEX prmoudle_company_code ON prmoudle (company_code);

-- Packing-list templates in use.
CREATE TABLE mplist (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    mlist VARCHAR(50) COLLATE NOCASE,
    sm VARCHAR(250) COLLATE NOCASE,
    path VARCHAR(50) COLLATE NOCASE,
    flag INTEGER NOT NULL DEFAULT 0
);

-- The downloadable template catalogue (no key column).
CREATE TABLE sysmoudle (
    printmoudle VARCHAR(50) COLLATE NOCASE,
    pname1 VARCHAR(50) COLLATE NOCASE,
    pname2 VARCHAR(50) COLLATE NOCASE,
    company_code VARCHAR(50) COLLATE NOCASE,
    path VARCHAR(100) COLLATE NOCASE,
    reg VARCHAR(250) COLLATE NOCASE,
    lb INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX sysmoudle_printmoudle ON sysmoudle (printmoudle);

-- Delivery coverage per district and express company, with a usage counter.
CREATE TABLE kdarea (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    area_id VARCHAR(6) COLLATE NOCASE,
    code VARCHAR(15) COLLATE NOCASE,
    cover TEXT COLLATE NOCASE,
    uncover TEXT COLLATE NOCASE,
    num INTEGER DEFAULT 0
);
CREATE INDEX kdarea_area_code ON kdarea (area_id, code);
CREATE INDEX kdarea_code ON kdarea (code);

-- The marketplace's area codes: type "2" province, "3" city, "4" district.
CREATE TABLE area (
    type VARCHAR(2) COLLATE NOCASE,
    area_id VARCHAR(10) COLLATE NOCASE,
    area_name VARCHAR(50) COLLATE NOCASE,
    parent_name VARCHAR(50) COLLATE NOCASE
);
CREATE INDEX area_area_id ON area (area_id);
CREATE INDEX area_type ON area (type);

-- Districts with their city and province, and the express templates assigned to each.
CREATE TABLE areacn (
    area_id VARCHAR(10) COLLATE NOCASE,
    area_name VARCHAR(30) COLLATE NOCASE,
    parent_name VARCHAR(30) COLLATE NOCASE,
    state VARCHAR(255) COLLATE NOCASE,
    express VARCHAR(255) COLLATE NOCASE,
    sel INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX areacn_area_id ON areacn (area_id);
CREATE INDEX areacn_area_name ON areacn (area_name);
CREATE INDEX areacn_parent_name ON areacn (parent_name);

-- Province names.
CREATE TABLE state (
    area_name VARCHAR(50) COLLATE NOCASE
);
