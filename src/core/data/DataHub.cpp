/*
 * Holds the program's datasets on one database and feeds the print reports. The constructor builds
 * each HubDataset, sets placeholder filters, windowing and computed columns, registers twelve
 * datasets as connection steps and opens the database; the destructor unregisters them and closes
 * everything. A print runs mypr, which calls printLoaded and prepareReport; meanwhile the nested
 * Report hands out rows of the Buyer, Product and Seller datasets under their aliases, moves the
 * product filter to each buyer, answers two report variables and sets the seller's logo. m_job
 * points to the running PrintJob only while mypr runs.
 */
#include "core/data/DataHub.h"

#include "core/data/Database.h"
#include "core/data/DatabaseCheck.h"
#include "core/data/DatabaseMaintenance.h"
#include "core/data/OrderGroup.h"
#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/data/Lookup.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include <memory>

namespace {
// Set by the constructor and cleared by the destructor only when it still points to that hub;
// instance() returns nullptr while no hub lives.
DataHub *s_instance = nullptr;

// Dataset, variable, object and band names as the templates spell them; rows(), aliases() and the
// print events compare against them.
const QString Buyer = QStringLiteral("买家");
const QString Product = QStringLiteral("产品");
const QString Seller = QStringLiteral("掌柜");
const QString ItemListVariable = QStringLiteral("清单列表");
const QString NotesVariable = QStringLiteral("留言和备注");
const QString LogoObject = QStringLiteral("logo");
const QString LogoBand = QStringLiteral("child3");
// CrLf and U+3000 separate the lines and columns of the item list and the notes.
const QString CrLf = QStringLiteral("\r\n");
const QString IdeoSpace = QString(QChar(0x3000));

using AliasList = QList<std::pair<QString, QString>>;

// Aliases are read as UTF-8, column names as Latin-1.
AliasList makeAliases(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    AliasList out;
    for (const auto &[alias, column] : pairs)
        out.append({QString::fromUtf8(alias), QString::fromLatin1(column)});
    return out;
}

// Each list maps a field name a template uses to the column of the source row it reads; built once
// on first use.
const AliasList &buyerAliases()
{
    static const AliasList list = makeAliases({
        {"序号", "id"}, {"订单号", "tid"}, {"数量", "num"}, {"旺旺", "buyer_nick"},
        {"付款时间", "pay_time"}, {"应付金额", "total_fee"}, {"运费", "post_fee"}, {"实付", "payment"},
        {"姓名", "receiver_name"}, {"省", "receiver_state"}, {"市", "receiver_city"},
        {"区", "receiver_district"}, {"地址", "receiver_address"}, {"邮编", "receiver_zip"},
        {"手机", "receiver_mobile"}, {"电话", "receiver_phone"}, {"留言", "buyer_message"},
        {"备注", "seller_memo"}, {"货品", "demolist"},
    });
    return list;
}

const AliasList &productAliases()
{
    static const AliasList list = makeAliases({
        {"订单号", "tid"}, {"旺旺", "buyer_nick"}, {"商品名称", "title"}, {"价格", "price"}, {"数量", "num"},
        {"应付金额", "total_fee"}, {"实付金额", "payment"}, {"付款时间", "pay_time"},
        {"商家编码", "outer_iid"}, {"SKU子编码", "outer_sku_id"}, {"套餐值", "item_meal_name"},
        {"商品属性", "sku_properties_name"}, {"图片", "pic_path"},
    });
    return list;
}

const AliasList &sellerAliases()
{
    static const AliasList list = makeAliases({
        {"姓名", "seller_name"}, {"省份", "seller_state"}, {"城市", "seller_city"},
        {"地区", "seller_district"}, {"邮编", "seller_zip"}, {"详细地址", "seller_address"},
        {"单位", "seller_unit"}, {"手机", "seller_mobile"}, {"电话", "seller_phone"},
        {"自定义1", "other1"}, {"自定义2", "other2"}, {"自定义3", "other3"}, {"自定义4", "other4"},
        {"旺旺", "seller_nick"}, {"网址", "seller_web"}, {"清单标题", "seller_title"},
        {"温馨提醒", "seller_note"},
    });
    return list;
}

// A dataset the report reads is opened on demand, like the report's own datasets open theirs.
void ensureOpen(HubDataset *dataset)
{
    // An open dataset is used as it stands.
    if (dataset->isOpen())
        return;
    QString error;
    // PrintError leaves prepareReport and mypr, ending the print.
    if (!dataset->open(&error))
        throw PrintError(error.toStdString());
}

// A template name as the table compares it (COLLATE NOCASE folds ASCII letters only).
QString asciiFolded(QString name)
{
    // Example: "SF-Std" and "sf-std" fold to the same key; letters beyond ASCII stay as they are.
    for (QChar &c : name)
        if (c.unicode() < 128)
            c = c.toLower();
    return name;
}

QList<QVariantMap> allRows(const HubDataset *dataset)
{
    QList<QVariantMap> out;
    // Rows come in dataset order, each a map from column name to value.
    out.reserve(dataset->rowCount());
    for (int r = 0; r < dataset->rowCount(); ++r)
        out.append(dataset->rowValues(r));
    return out;
}
} // namespace

// --- print options -------------------------------------------------------------------------

namespace {
// Set by setLiveSource; until then live() returns default-constructed options.
PrintOptions (*liveSource)() = nullptr;
}

PrintOptions PrintOptions::live() { return liveSource ? liveSource() : PrintOptions(); }

void PrintOptions::setLiveSource(PrintOptions (*source)()) { liveSource = source; }

// --- report datasets and events ------------------------------------------------------------

class DataHub::Report : public ReportDataProvider
{
public:
    explicit Report(DataHub &hub) : m_hub(hub) {}

    // Called by printLoaded before each prepareReport: drops the buyers of the last run and makes
    // the next logo() read the file again.
    void start()
    {
        m_buyers.clear();
        m_logoRead = false;
    }

    // The logo of this run, read once: every waybill of a batch shares one picture, which a PDF
    // then holds once. A file put in place, changed or removed since is read again, so a preview
    // run outside a print (the designer's) shows the logo as the next print will.
    const QImage &logo(const QString &file)
    {
        const QFileInfo info(file);
        const bool present = !file.isEmpty() && info.isFile();
        const QDateTime stamp = present ? info.lastModified() : QDateTime();
        const qint64 size = present ? info.size() : -1;
        // The cached picture is kept only while the path, modification time and size all match;
        // for example a file replaced by one of another size is read again even with the same time
        // stamp.
        if (!m_logoRead || file != m_logoFile || stamp != m_logoStamp || size != m_logoSize) {
            // A failed or skipped load leaves a null image, which hides the logo band.
            m_logo = QImage();
            if (present)
                m_logo.load(file);
            m_logoFile = file;
            m_logoStamp = stamp;
            m_logoSize = size;
            m_logoRead = true;
        }
        return m_logo;
    }

    QList<ReportRow> rows(const QString &dataset) override
    {
        QList<QVariantMap> raw;
        if (dataset == Buyer) {
            ensureOpen(m_hub.addr);
            // The buyer rows are kept so masterRecord can hand the row at an index to pbuyerNext.
            m_buyers = raw = allRows(m_hub.addr);
        } else if (dataset == Product) {
            ensureOpen(m_hub.product);
            raw = allRows(m_hub.product);
        } else if (dataset == Seller) {
            // At most one sender row, the one senderRow() picks.
            const QVariantMap sender = m_hub.senderRow();
            if (!sender.isEmpty())
                raw.append(sender);
        } else {
            // Any other dataset name gets no rows.
            return {};
        }
        QList<ReportRow> out;
        out.reserve(raw.size());
        for (const QVariantMap &row : raw)
            out.append(aliasedRow(dataset, row));
        return out;
    }

    void masterRecord(const QString &dataset, int index, const ReportRow &) override
    {
        // An index outside the kept rows is ignored, so the buyer of the last record stays
        // current.
        if (dataset == Buyer && index >= 0 && index < m_buyers.size())
            m_hub.pbuyerNext(m_buyers.at(index));
    }

    // Only the item list and notes variables get a value; every other name gets nullopt.
    std::optional<QString> variable(const QString &name) override { return m_hub.frxReport1GetValue(name); }

    void beforeObjectPrint(ReportObjectPrint &object, ReportBandSwitches &bands) override
    {
        // Only the logo picture is touched; see frxReport1BeforePrint.
        m_hub.frxReport1BeforePrint(object, bands);
    }

    // Marks the running job as printed for its kind.
    void reportPrinted() override { m_hub.frxReport1AfterPrintReport(); }

private:
    DataHub &m_hub;
    QList<QVariantMap> m_buyers;
    QImage m_logo;
    QString m_logoFile;
    QDateTime m_logoStamp;
    qint64 m_logoSize = -1;
    bool m_logoRead = false;
};

// --- the hub -------------------------------------------------------------------------------

DataHub::DataHub(QObject *parent)
    : QObject(parent),
      trades(new HubDataset(QStringLiteral("trades"), QStringLiteral("trades"), this)),
      MemTableEh1(new HubDataset(QStringLiteral("MemTableEh1"), QStringLiteral("trades"), this)),
      tradelist(new HubDataset(QStringLiteral("tradelist"), QStringLiteral("tradelist"), this)),
      area(new HubDataset(QStringLiteral("area"), QStringLiteral("kdarea"), this)),
      seller(new HubDataset(QStringLiteral("seller"), QStringLiteral("sellerini"), this)),
      prmoudle(new HubDataset(QStringLiteral("prmoudle"), QStringLiteral("prmoudle"), this)),
      mplist(new HubDataset(QStringLiteral("mplist"), QStringLiteral("mplist"), this)),
      sysmoudle(new HubDataset(QStringLiteral("sysmoudle"), QStringLiteral("sysmoudle"), this)),
      sms(new HubDataset(QStringLiteral("sms"), QStringLiteral("sms"), this)),
      cn(new HubDataset(QStringLiteral("cn"), QStringLiteral("areacn"), this)),
      smslog(new HubDataset(QStringLiteral("smslog"), QStringLiteral("smslog"), this)),
      smslogs(new HubDataset(QStringLiteral("smslogs"), QStringLiteral("smslog"), this)),
      orders(new HubDataset(QStringLiteral("orders"), QStringLiteral("orders"), this)),
      addr(new HubDataset(QStringLiteral("addr"), this)),
      product(new HubDataset(QStringLiteral("product"), this)),
      m_report(std::make_unique<Report>(*this))
{
    setObjectName(QStringLiteral("Tdbs"));
    // instance() hands this hub out from here on.
    s_instance = this;

    // Until a window sets its filter these show nothing.
    tradelist->setFilter(QStringLiteral("num_iid=110"));
    area->setFilter(QStringLiteral("area_id=110"));
    // The lines of the print job; each order of 买家 narrows it to its own lines.
    product->setSql(QStringLiteral("select * from tradelist"));

    // The queues and the order lines hold tens of thousands of rows: they read them in windows.
    // So does the SMS job grid, which also rereads its cells after each job the send loop handles
    // without losing the operator's selection, and the districts of the express assignment, which
    // only a page of the settings window shows.
    for (HubDataset *big : {trades, MemTableEh1, tradelist, smslogs, cn})
        big->setWindowed(true);

    // The express type of an order as the queue grids show it: its template, when that exists,
    // read from a set of the template names that follows the template table.
    auto templates = std::make_shared<QHash<QString, QString>>();
    // Maps each ASCII-folded template name to its stored spelling; a failed query leaves the map
    // empty, so expost shows nothing. The shared pointer keeps the map alive for both lambdas
    // after the constructor returns.
    auto reloadTemplates = [templates] {
        templates->clear();
        QSqlQuery q(QSqlDatabase::database());
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("select printmoudle from prmoudle")))
            while (q.next()) {
                const QString name = q.value(0).toString();
                templates->insert(asciiFolded(name), name);
            }
    };
    // expost gives the stored spelling of the template matching the order's printmoudle
    // case-insensitively in ASCII, else empty; for example an order naming "sf" shows "SF" when
    // the template is stored as "SF".
    MemTableEh1->addComputedColumn(QStringLiteral("expost"), [templates](const HubDataset &d, int row) -> QVariant {
        const QString name = d.value(row, QStringLiteral("printmoudle")).toString();
        return name.isEmpty() ? QString() : templates->value(asciiFolded(name));
    });
    // The map is rebuilt when prmoudle opens and whenever its cells change.
    connect(prmoudle, &HubDataset::opened, this, reloadTemplates);
    connect(prmoudle, &QAbstractItemModel::dataChanged, this, reloadTemplates);
    // expree looks up, row by row, the template of the district's express company.
    area->addComputedColumn(QStringLiteral("expree"),
                            [this](const HubDataset &, int row) -> QVariant { return areaexpreeGetText(row); });
    // Connected after reloadTemplates, so on the same signal the map is rebuilt before the cached
    // computed values are dropped and asked for again.
    for (HubDataset *lookup : {MemTableEh1, area}) {
        connect(prmoudle, &HubDataset::opened, lookup, &HubDataset::invalidateComputed);
        connect(prmoudle, &QAbstractItemModel::dataChanged, lookup, &HubDataset::invalidateComputed);
    }

    registerSteps();
    open();
}

DataHub::~DataHub()
{
    // Each registered step is removed by name, so the connection steps no longer call into
    // datasets that are about to close.
    for (const QString &name : std::as_const(m_stepNames))
        connectionSteps().removeDataset(name);
    closeDatasets();
    Database::close();
    // A newer hub's registration is left alone.
    if (s_instance == this)
        s_instance = nullptr;
}

DataHub *DataHub::instance() { return s_instance; }

// PrintJob::kind is compared with these two to decide the page offset in mypr and which printed
// flag to set.
QString DataHub::waybillKind() { return QStringLiteral("快递单"); }
QString DataHub::listKind() { return QStringLiteral("清单"); }

void DataHub::registerSteps()
{
    // The opening order of the datasets; sysmoudle, addr and product are opened by their users.
    const QList<HubDataset *> order{trades, MemTableEh1, tradelist, area, seller, prmoudle,
                                    sms, mplist, cn, smslog, smslogs, orders};
    for (HubDataset *d : order) {
        const QString name = d->objectName();
        m_stepNames << name;
        connectionSteps().addDataset(name, [d](QString *error) {
            if (!d->open(error))
                return false;
            // prmoudle is also sorted by prnum descending once open; a failed sort fails its step.
            if (d->objectName() == QLatin1String("prmoudle"))
                return d->setSort(QStringLiteral("prnum DESC"), error);
            return true;
        });
    }
}

bool DataHub::isOpen() const { return Database::isOpen(); }

bool DataHub::open()
{
    QString error;
    if (connExecute(&error)) {
        // After an end that was not clean the whole file is checked, once the window is up.
        if (Database::fullCheckDue())
            QTimer::singleShot(0, this, [] {
                DatabaseCheck::start([](const QString &message) {
                    prompts().notice(message, QGuiApplication::applicationDisplayName());
                });
            });
        return true;
    }
    // A failed open is shown, and the program goes on with the hub not open.
    prompts().notice(error, QGuiApplication::applicationDisplayName());
    return false;
}

void DataHub::closeDatasets()
{
    // sysmoudle, addr and product, which no step opens, are closed here as well.
    for (HubDataset *d : {trades, MemTableEh1, tradelist, area, seller, prmoudle, mplist, sysmoudle, sms, cn,
                          smslog, smslogs, orders, addr, product})
        d->close();
}

// --- printing ------------------------------------------------------------------------------

bool DataHub::mypr(const QString &file, const QString &printer, PrintJob &job)
{
    // Both flags are reset first, so a print that fails, is cancelled or throws leaves them false.
    job.waybillPrinted = false;
    job.listPrinted = false;
    PrintJob *const outer = m_job;
    m_job = &job;
    // The outer job is restored on every exit, exceptions included, so a nested print does not
    // leave m_job pointing at a finished job.
    const auto restore = qScopeGuard([this, outer] { m_job = outer; });
    // A missing template gives a message box and false, not a throw.
    if (!QFileInfo(file).isFile()) {
        prompts().msgok(QStringLiteral("请检查模板文件是否存在"), QStringLiteral("打印出错啦!"));
        return false;
    }
    // The last template is cleared before the next is loaded; a failed load throws.
    frxReport1.clear();
    QString error;
    if (!frxReport1.load(file, &error))
        throw PrintError(error.toStdString());

    // Only waybills are shifted: px1 and py1 of the first pagesize row, in millimetres, move every
    // text object; with no row nothing moves.
    if (job.kind == waybillKind()) {
        QSqlQuery q = sqlRun(QStringLiteral("select * from pagesize"));
        int px1 = 0;
        int py1 = 0;
        if (q.next()) {
            px1 = q.value(QStringLiteral("px1")).toInt();
            py1 = q.value(QStringLiteral("py1")).toInt();
        }
        SetfastMemo(px1, py1);
    }

    // A printOptions hook, when set, takes the place of the live options.
    const PrintOptions options = printOptions ? printOptions() : PrintOptions::live();
    ReportPrintRequest request;
    request.printerName = printer;
    request.preview = options.preview;
    // A preview never shows the printer dialog.
    request.showPrintDialog = !options.preview && options.dialog;
    // Example: a template file waybill.a.fr3 gives the document name waybill.a.
    request.documentName = QFileInfo(file).completeBaseName();

    const ReportPrintResult result = printLoaded(request);
    // Only a printed result marks the job and shows the warnings; an error throws, and a result
    // that neither printed nor failed returns false without a box.
    if (result.printed) {
        frxReport1AfterPrintReport();
        showPrintWarnings(result.warnings);
    } else if (!result.error.isEmpty())
        throw PrintError(result.error.toStdString());
    return result.printed;
}

// Texts of the template that printed empty (an unknown field, a formula that cannot be
// worked out): one box after the print, so the seller learns why a waybill lacks a line
// without a box per order.
void DataHub::showPrintWarnings(const QStringList &warnings)
{
    if (warnings.isEmpty())
        return;
    // Example: 8 warnings show the first 5 and then a line with the total, 8.
    constexpr int shown = 5;
    QStringList lines = warnings.mid(0, shown);
    if (warnings.size() > shown)
        lines << QStringLiteral("……共 %1 处").arg(warnings.size());
    prompts().notice(QStringLiteral("已打印，但模板中有内容没有打印出来：\n") + lines.join(QLatin1Char('\n')),
                     QStringLiteral("打印提示"));
}

ReportPrintResult DataHub::printLoaded(const ReportPrintRequest &request)
{
    // With no current buyer, the variables fall back to addr's current row and the sender to
    // addr's first row until the first buyer record arrives.
    m_currentBuyer.clear();
    m_report->start();
    const PreparedReport prepared = prepareReport(frxReport1, *m_report);
    // The preview and the print dialog open above the window that asked, not under a dialog
    // that stays on top.
    ReportPrintRequest asked = request;
    // A request that names its own parent keeps it.
    if (!asked.parent)
        asked.parent = Prompts::askingWindow();
    // A printOutput hook, when set, receives the prepared report in place of the real output.
    return printOutput ? printOutput(prepared, asked) : printPreparedReport(prepared, asked);
}

void DataHub::SetfastMemo(int dx, int dy)
{
    // Millimetres are rounded up to report units, and every text object moves by that amount.
    frxReport1.moveTextObjects(ReportTemplate::mmToUnitsCeil(dx), ReportTemplate::mmToUnitsCeil(dy));
}

QString DataHub::buildItemList(const QString &columns, const QString &where, const QVariantList &binds) const
{
    Q_UNUSED(columns);
    const PrintOptions o = printOptions ? printOptions() : PrintOptions::live();
    // With the item list switched off the variable prints empty, without a total line.
    if (!o.kdlist)
        return {};
    QSqlQuery q = sqlRun(QStringLiteral("select title,sku_properties_name,item_meal_name,outer_iid,outer_sku_id,"
                                        "price,num from tradelist ")
                             + where,
                         binds);
    QString lines;
    qint64 total = 0;
    while (q.next()) {
        const QString title = q.value(0).toString();
        const QString sku = q.value(1).toString();
        const QString outer = q.value(3).toString();
        const QString outerSku = q.value(4).toString();
        const QVariant price = q.value(5);
        const QVariant num = q.value(6);
        // Each enabled, non-empty field is followed by "/", then come a U+3000 and the price when
        // shown, a U+3000 and the count, and CRLF; for example title "Cup" and num 2 give Cup/,
        // the price part, a U+3000, 2 and CRLF.
        if (o.title && !title.isEmpty())
            lines += title + QLatin1Char('/');
        if (o.sku && !sku.isEmpty())
            lines += uweb::skuvalues(sku) + QLatin1Char('/');
        if (o.outiid && !outer.isEmpty())
            lines += outer + QLatin1Char('/');
        if (o.outerid && !outerSku.isEmpty())
            lines += outerSku + QLatin1Char('/');
        if (o.price && !price.isNull() && !price.toString().isEmpty())
            lines += IdeoSpace + uweb::floatText(price.toDouble());
        lines += IdeoSpace + (num.isNull() ? QString() : num.toString()) + CrLf;
        // A null or non-numeric count adds 0 to the total.
        total += num.toLongLong();
    }
    // The total follows a blank line; with no matching rows the text is that line alone, with a
    // total of 0.
    return lines + CrLf + QStringLiteral("共计") + QString::number(total) + QStringLiteral("件");
}

std::optional<QString> DataHub::frxReport1GetValue(const QString &name)
{
    if (name != ItemListVariable && name != NotesVariable)
        return std::nullopt;
    // The buyer being printed, else addr's current row.
    QVariantMap buyer = m_currentBuyer;
    if (buyer.isEmpty() && addr->isOpen())
        buyer = addr->rowValues(addr->currentRow());
    // With no buyer at all both variables print empty.
    if (buyer.isEmpty())
        return QString();

    if (name == ItemListVariable) {
        // Every paid line of this buyer, also those of the buyer's other orders. The nick is
        // matched as it is: "_" or "%" in a nick must not pull in other buyers' lines.
        return buildItemList(QStringLiteral("title|sku|outer|sid"),
                             QStringLiteral("where status like '%买家已付款%' and buyer_nick=?"),
                             {buyer.value(QStringLiteral("buyer_nick")).toString()});
    }

    // Notes of each order in the buyer's order group, as OrderGroup selects it by id and tid.
    QSqlQuery q = sqlRun(QStringLiteral("select tid,buyer_message,seller_memo from trades where ") + OrderGroup::where(),
                         OrderGroup::binds(buyer.value(QStringLiteral("id")).toLongLong(),
                                           buyer.value(QStringLiteral("tid")).toString()));
    QString value;
    while (q.next()) {
        const QString message = q.value(1).toString();
        const QString memo = q.value(2).toString();
        QString s;
        // A message or memo of at most one character is left out; each kept part makes s longer
        // than 5 characters, so s.size() > 5 means something was kept.
        if (message.size() > 1)
            s = QStringLiteral("买家留言：") + message + IdeoSpace;
        if (memo.size() > 1)
            s += QStringLiteral("卖家备注：") + memo + CrLf;
        if (s.size() > 5)
            value += QStringLiteral("订单") + q.value(0).toString() + QLatin1Char(':') + s;
    }
    return value;
}

void DataHub::frxReport1BeforePrint(ReportObjectPrint &object, ReportBandSwitches &bands)
{
    // Only the picture object named logo is handled.
    if (object.kind != ReportElementKind::Picture || object.name != LogoObject)
        return;
    const QImage &logo = m_report->logo(logoFile());
    object.picture = logo; // a null image clears the picture
    // Whatever template runs (the designer previews one that is not frxReport1): a template
    // without the logo band only gets its picture loaded or cleared.
    bands.setBandVisible(LogoBand, !logo.isNull());
}

void DataHub::frxReport1AfterPrintReport()
{
    // Without a running job, as in a preview outside mypr, nothing is marked.
    if (!m_job)
        return;
    if (m_job->kind == listKind())
        m_job->listPrinted = true;
    else if (m_job->kind == waybillKind())
        m_job->waybillPrinted = true;
}

void DataHub::pbuyerNext(const QVariantMap &buyer)
{
    // Remembered so the variables and senderRow follow the buyer being printed.
    m_currentBuyer = buyer;
    const QString tid = buyer.value(QStringLiteral("tid")).toString();
    QString error;
    // The buyer's lines: order lines carry only their order's number.
    if (!product->setFilter(sqlFilter(QStringLiteral("mgcell=? or tid=?"), {tid, tid}), &error))
        throw PrintError(error.toStdString());
}

ReportDataProvider &DataHub::reportData() { return *m_report; }

QString DataHub::areaexpreeGetText(int row) const
{
    // A closed area or a row out of range shows nothing.
    if (!area->isOpen() || row < 0 || row >= area->rowCount())
        return {};
    // The template whose company_code equals the district's code.
    return uweb::getfield(QStringLiteral("printmoudle"), QStringLiteral("prmoudle where company_code=?"),
                          {area->value(row, QStringLiteral("code")).toString()});
}

QVariantMap DataHub::senderRow() const
{
    if (!seller->isOpen())
        return {};
    // senderByOrder picks the seller row by the order's seller_nick instead of the seller's
    // current row.
    if (m_job && m_job->senderByOrder) {
        // Before the first record (the first page's header) the job stands on its first order.
        const QVariantMap buyer = m_currentBuyer.isEmpty() && addr->isOpen() && addr->rowCount() > 0
                                      ? addr->rowValues(0)
                                      : m_currentBuyer;
        const QString nick = buyer.value(QStringLiteral("seller_nick")).toString();
        // The first seller row with the buyer's seller_nick; an empty nick or no match falls back
        // to the current row.
        for (int row = 0; !nick.isEmpty() && row < seller->rowCount(); ++row)
            if (seller->value(row, QStringLiteral("seller_nick")).toString() == nick)
                return seller->rowValues(row);
    }
    // No current row gives an empty map, so no sender row is printed.
    return seller->currentRow() >= 0 ? seller->rowValues(seller->currentRow()) : QVariantMap();
}

QString DataHub::logoFile() const
{
    const QString nick = senderRow().value(QStringLiteral("seller_nick")).toString();
    // An empty nick fails the second check; a nick of 251 bytes passes alone but fails the first,
    // since with .jpeg it takes 256 bytes.
    if (!Paths::isPlainFileName(nick + QStringLiteral(".jpeg")) || !Paths::isPlainFileName(nick))
        return {};
    // The logo is <nick>.jpeg in the data folder.
    return Paths::file(nick + QStringLiteral(".jpeg"));
}

const QList<std::pair<QString, QString>> &DataHub::aliases(const QString &dataset)
{
    static const AliasList none;
    if (dataset == Buyer)
        return buyerAliases();
    if (dataset == Product)
        return productAliases();
    if (dataset == Seller)
        return sellerAliases();
    // An unknown dataset gets no aliases, so its rows come out empty.
    return none;
}

ReportRow DataHub::aliasedRow(const QString &dataset, const QVariantMap &row)
{
    ReportRow out;
    for (const auto &[alias, column] : aliases(dataset))
        out.insert(alias, row.value(column));
    return out;
}
