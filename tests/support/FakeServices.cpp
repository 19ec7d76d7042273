/*
 * Runs a set of fake outside services on three loopback servers: the marketplace gateway with its
 * authorisation container, an SMS gateway, and the maker's file server. They are all filled from
 * sample orders made from a seed. The constructor only derives the application key and secret.
 * start creates the servers and the fakes, and the other members dereference those, so start has
 * to succeed before they are used. start listens, builds the orders, sets up trade states,
 * paid-later orders, SMS accounts and shop details, then publishes the maker's files. After that,
 * addFault injects faults, logCalls reports each call, and banner, endpointLines, shippedOrders,
 * restoreShipped and summary read or reapply the gateway's state.
 */
#include "support/FakeServices.h"

#include "BuildPaths.h"
#include "core/Paths.h"
#include "core/net/Endpoints.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QStringEncoder>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {
// The status of a paid order that waits to be shipped. Trades in any other status are set
// explicitly on the gateway, and shippedOrders lists only trades whose status differs from this
// one.
const QString sendGoods = QStringLiteral("WAIT_SELLER_SEND_GOODS");

// Tracking numbers of each sample company, as the sample's shipped orders carry them.
QString trackingPattern(const QString &code)
{
    if (code == QLatin1String("YTO"))
        return QStringLiteral("YT[0-9]{13}");
    if (code == QLatin1String("ZTO"))
        return QStringLiteral("7[0-9]{13}");
    if (code == QLatin1String("STO"))
        return QStringLiteral("77[0-9]{10}");
    if (code == QLatin1String("YUNDA"))
        return QStringLiteral("43[0-9]{11}");
    if (code == QLatin1String("EMS"))
        return QStringLiteral("E[0-9]{9}CN");
    // Any company without its own pattern gets twelve digits.
    return QStringLiteral("[0-9]{12}");
}

// The code "YTO" gives "sample_yto". That name is both the file field of the catalogue line and
// the name of the file under api/kd/mb/.
QString waybillPath(const SampleCompany &company) { return QStringLiteral("sample_") + company.code.toLower(); }

SampleOrders makeOrders(const FakeServices::Options &o)
{
    // A named connection leaves the application's default connection untouched.
    const QString connection = QStringLiteral("fakeservices-areas");
    SampleOrders orders;
    {
        QSqlDatabase areas = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        areas.setDatabaseName(o.areasDb.isEmpty() ? Paths::seedDbFile() : o.areasDb);
        areas.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        areas.open(); // without it the sample falls back to a few built-in districts
        QStringList nicks;
        // There is always at least one shop, even when the option is zero or negative, and the
        // nicks are numbered from 1.
        for (int i = 1; i <= std::max(1, o.shops); ++i)
            nicks << QStringLiteral("示例小店%1").arg(i);
        // Six days back: the download window's default range reaches seven days back from midnight,
        // so a seller finds every sample order there, also a day after the fakes started.
        orders = SampleOrders({.seed = o.seed, .orders = o.orders, .shops = nicks, .spanDays = 6, .areas = areas});
        areas.close();
    }
    // The inner block has destroyed the database handle by this point, because Qt wants no handle
    // of a connection alive when the connection is removed.
    QSqlDatabase::removeDatabase(connection);
    return orders;
}

// Either a transport fault, or an error reply carrying a gateway code. markup replaces the code
// with the markup text used in addFault.
struct FaultKind
{
    CallFault fault;
    int code = 0;
    bool errorReply = false;
    bool markup = false; // an error reply whose code is markup
};

std::optional<FaultKind> parseKind(const QString &text)
{
    using F = LoopbackReply::Fault;
    static const QList<std::pair<QString, F>> wire = {
        {QStringLiteral("500"), F::Status500},        {QStringLiteral("status500"), F::Status500},
        {QStringLiteral("stallbefore"), F::StallBefore}, {QStringLiteral("replylost"), F::ReplyLost},
        {QStringLiteral("dropbefore"), F::DropBefore},   {QStringLiteral("dropafter"), F::DropAfter},
        {QStringLiteral("cutbody"), F::CutBody},         {QStringLiteral("malformed"), F::Malformed},
    };
    // Names are compared trimmed and lower-cased, so "StallBefore" and " stallbefore" match the
    // same entry.
    const QString kind = text.trimmed().toLower();
    for (const auto &[name, fault] : wire)
        if (kind == name)
            return FaultKind{fault};
    // A reply spread over that many seconds (60 when none is given: past most deadlines).
    const QString trickle = QStringLiteral("trickle");
    if (kind.startsWith(trickle)) {
        // A bare "trickle" uses the lost-reply delay in seconds. "trickle20" gives
        // CallFault(Trickle, 20000), while "trickle0", "trickle5000" and "tricklex" fall through
        // and end as unknown.
        bool ok = kind == trickle;
        const int seconds = ok ? LoopbackReply::lostDelayMs / 1000 : kind.mid(trickle.size()).toInt(&ok);
        if (ok && seconds >= 1 && seconds <= 3600)
            return FaultKind{CallFault(F::Trickle, seconds * 1000)};
    }
    const QString late = QStringLiteral("late");
    if (kind.startsWith(late)) {
        // "late" needs a number and accepts 0. A bare "late" fails to parse and matches nothing
        // later, so it is unknown.
        bool ok = false;
        const int seconds = kind.mid(late.size()).toInt(&ok);
        if (ok && seconds >= 0 && seconds <= 3600)
            return FaultKind{CallFault::appliesLate(seconds)};
    }
    const QString prefix = QStringLiteral("errorreply");
    // This is checked before the "errorreply" prefix, whose number parse would reject "markup" and
    // leave the kind unknown.
    if (kind == QLatin1String("errorreplymarkup"))
        return FaultKind{{}, 0, true, true};
    if (kind.startsWith(prefix)) {
        bool ok = false;
        // Negative codes parse too: "errorreply-4" gives code -4.
        const int code = kind.mid(prefix.size()).toInt(&ok);
        if (ok)
            return FaultKind{{}, code, true};
    }
    return std::nullopt;
}

// The gateway's own wording of the errors a seller is likely to meet.
QString gatewayMessage(int code)
{
    switch (code) {
    case 7: return QStringLiteral("App Call Limited");
    case 11: return QStringLiteral("Insufficient ISV Permissions");
    case 26: return QStringLiteral("Missing Session");
    case 27: return QStringLiteral("Invalid Session");
    case 40: return QStringLiteral("Missing Required Arguments");
    case 41: return QStringLiteral("Invalid Arguments");
    // Codes without their own wording share this generic message.
    default: return QStringLiteral("Remote service error");
    }
}
} // namespace

FakeServices::FakeServices(const Options &options) : m_options(options)
{
    // The marketplace's forms: an application key of 8 digits, a secret of 32 hex characters.
    const QByteArray digest =
        QCryptographicHash::hash("vantorel-fakes " + QByteArray::number(options.seed), QCryptographicHash::Md5).toHex();
    // The first seven hex digits of the digest, as a number modulo 10000000, are zero-padded after
    // a leading "2", which always gives eight digits. A value of 345 gives "20000345". The same
    // seed always gives the same key and secret.
    m_appKey = QStringLiteral("2%1").arg(digest.left(7).toULongLong(nullptr, 16) % 10000000, 7, 10, QLatin1Char('0'));
    m_appSecret = QString::fromLatin1(
        QCryptographicHash::hash(digest + "secret", QCryptographicHash::Md5).toHex());
}

FakeServices::~FakeServices()
{
    // The fakes route on the servers: let them go first.
    for (LoopbackHttpServer *server : {m_gatewayServer.get(), m_smsServer.get(), m_makerServer.get()})
        if (server)
            server->setObserver({});
    // The fakes are reset here in the body, so they go before the servers, which are only
    // destroyed with the members after the body ends.
    m_maker.reset();
    m_sms.reset();
    m_container.reset();
    m_gateway.reset();
}

bool FakeServices::start(QString *error)
{
    // error must not be null: a server that cannot listen writes its reason there.
    const auto listen = [error](quint16 port, const char *what) -> std::unique_ptr<LoopbackHttpServer> {
        auto server = std::make_unique<LoopbackHttpServer>(port);
        if (server->isListening())
            return server;
        *error = QStringLiteral("the %1 cannot listen on 127.0.0.1:%2: %3")
                     .arg(QLatin1String(what))
                     .arg(port)
                     .arg(server->errorString());
        return nullptr;
    };
    // The first server that fails stops the chain; any server already made stays in its member.
    if (!(m_gatewayServer = listen(m_options.gatewayPort, "gateway"))
        || !(m_smsServer = listen(m_options.smsPort, "SMS gateway"))
        || !(m_makerServer = listen(m_options.makerPort, "maker's server")))
        return false;
    if (!m_folder.isValid()) {
        *error = QStringLiteral("no folder for the maker's files: %1").arg(m_folder.errorString());
        return false;
    }

    // The orders exist before the gateway is built, because the gateway serves them and the loops
    // below read them.
    m_orders = makeOrders(m_options);
    m_gateway = std::make_unique<FakeTopGateway>(*m_gatewayServer, m_appKey, m_appSecret);
    m_gateway->serveOrders(m_orders);
    m_gateway->serveMemos(); // the order dialog's memo editor writes back
    // The authorisation container and pages live beside the gateway.
    m_container = std::make_unique<FakeTopContainer>(*m_gatewayServer, m_appKey);
    // The container shows each shop's nick paired with that shop's session key.
    QList<std::pair<QString, QString>> sessions;
    for (const SampleShop &shop : m_orders.shops())
        sessions.append({shop.nick, shop.session});
    m_container->showShops(sessions);
    // Shipment confirmations and their state checks answer from the sample's own states.
    for (const SampleTrade &t : m_orders.trades())
        if (t.status != sendGoods)
            m_gateway->setTradeStatus(t.tid, t.status);
    // The newest unpaid orders of each shop that a download stores are paid between two downloads.
    m_paidLater.clear();
    // For each shop, the trades are walked in order. At most paysLater of them are taken, each
    // belonging to that shop, having a receiver name, and being accepted by the gateway's
    // payLater. With paysLater 2, each shop has at most two such orders.
    for (const SampleShop &shop : m_orders.shops()) {
        int left = m_options.paysLater;
        for (const SampleTrade &t : m_orders.trades())
            if (left > 0 && t.sellerNick == shop.nick && !t.receiverName.isEmpty() && m_gateway->payLater(t.tid)) {
                m_paidLater << t.tid;
                --left;
            }
    }

    m_sms = std::make_unique<FakeSmsGateway>(*m_smsServer);
    m_shops.clear();
    // Shop index i gives the SMS account "sms01", "sms02" and so on, and the password "pass" plus
    // the last six characters of its session key. The shop id is 57300001 + i and the street
    // number is 100 + i.
    for (qsizetype i = 0; i < m_orders.shops().size(); ++i) {
        const SampleShop &shop = m_orders.shops().at(i);
        const Shop s{shop.nick, shop.session, QStringLiteral("sms%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                     QStringLiteral("pass%1").arg(shop.session.right(6))};
        m_sms->addAccount(s.smsAccount, s.smsPassword, 10000);
        m_gateway->setShopId(shop.nick, QString::number(57300000 + i + 1));
        m_gateway->setDefaultAddress(
            shop.nick, {.contactName = QStringLiteral("店主%1").arg(i + 1),
                        .province = QStringLiteral("浙江省"),
                        .city = QStringLiteral("杭州市"),
                        .country = QStringLiteral("西湖区"),
                        .addr = QStringLiteral("文三路 %1 号").arg(100 + i),
                        .zipCode = QStringLiteral("310012"),
                        .phone = QStringLiteral("0571-8800000%1").arg(i + 1),
                        .mobilePhone = QStringLiteral("1380000000%1").arg(i + 1),
                        .sellerCompany = shop.nick});
        m_shops.append(s);
    }

    // The maker's server is mounted at "/", so every file path below the folder is a request path
    // on it.
    m_maker = std::make_unique<FakeMakerServer>(*m_makerServer, m_folder.path());
    // The item pages that the order dialog's item list links to.
    m_makerServer->route(QStringLiteral("/item.htm"), [](const LoopbackRequest &req) {
        // The id is HTML-escaped before it goes into the title and heading.
        const QString id = req.params().value(QStringLiteral("id")).toHtmlEscaped();
        LoopbackReply page = LoopbackReply::text(
            (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>宝贝 ") + id
             + QStringLiteral("</title></head><body><h1>宝贝 ") + id
             + QStringLiteral("</h1><p>示例商品页（模拟服务）。</p></body></html>"))
                .toUtf8());
        page.contentType = "text/html; charset=utf-8";
        return page;
    });
    // start succeeds only if every maker file is written as well.
    return fillMakerFolder(error);
}

bool FakeServices::fillMakerFolder(QString *error) const
{
    // The templates are read from the source tree, whose path is fixed at build time.
    const QString templates = QStringLiteral(VANTOREL_SOURCE_DIR "/data/templates/");
    const auto read = [&](const QString &name, QByteArray *content) {
        QFile f(templates + name + QStringLiteral(".fr3"));
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the sample template %1: %2").arg(f.fileName(), f.errorString());
            return false;
        }
        *content = f.readAll();
        return true;
    };
    QByteArray waybill, packingA4, pos58;
    if (!read(QStringLiteral("waybill_sample"), &waybill) || !read(QStringLiteral("packing_a4"), &packingA4)
        || !read(QStringLiteral("pos58"), &pos58))
        return false;

    // The maker's texts are in the system's code page, GBK, as the program reads them.
    QStringEncoder gbk("GBK");
    QList<std::pair<QString, QByteArray>> files;
    // Waybill catalogue: company code, printmoudle between "|", short name, company name, file, pattern.
    QStringList waybills;
    for (const SampleCompany &c : SampleOrders::companies()) {
        // Each catalogue line has six comma-joined fields, and the second is wrapped in "|". Every
        // company's waybill file gets the same sample template bytes.
        waybills << QStringList{c.code, QLatin1Char('|') + c.shortName + QStringLiteral("快递单|"), c.shortName,
                                c.name, waybillPath(c), trackingPattern(c.code)}
                        .join(QLatin1Char(','));
        files.append({QStringLiteral("api/kd/mb/") + waybillPath(c) + QStringLiteral(".fr3"), waybill});
    }
    // The request "/myapi/getmb.php?prmoudle=down" maps to this file, whose lines are joined with
    // CR LF and encoded as GBK.
    files.append({QStringLiteral("myapi/getmb.php@prmoudle=down"), gbk.encode(waybills.join(QStringLiteral("\r\n")))});
    // Packing-list catalogue: name | description | file.
    const QStringList packing = {QStringLiteral("A4发货单|A4纸发货单，每单一页|packing_a4"),
                                 QStringLiteral("58小票发货单|58毫米热敏小票，只打当前订单|pos58")};
    files.append({QStringLiteral("myapi/getmb.php@prmoudle=mymplist"), gbk.encode(packing.join(QStringLiteral("\r\n")))});
    files.append({QStringLiteral("api/kd/mb2/packing_a4.fr3"), packingA4});
    files.append({QStringLiteral("api/kd/mb2/pos58.fr3"), pos58});

    // Coverage files in GBK with CR LF: one quoted line per district the sample's buyers live in.
    QList<std::pair<QString, QString>> districts; // area id, district name
    QSet<QString> seen;
    // Each area id is taken once; empty ids and "888888" are skipped.
    for (const SampleTrade &t : m_orders.trades())
        if (!t.areaId.isEmpty() && t.areaId != QLatin1String("888888") && !seen.contains(t.areaId)) {
            seen.insert(t.areaId);
            districts.append({t.areaId, t.receiverDistrict});
        }
    // The pairs sort by area id, so each company's file lists the districts in the same order.
    std::sort(districts.begin(), districts.end());
    const auto &companies = SampleOrders::companies();
    for (qsizetype ci = 0; ci < companies.size(); ++ci) {
        const SampleCompany &c = companies.at(ci);
        QStringList lines;
        for (qsizetype di = 0; di < districts.size(); ++di) {
            const auto &[id, name] = districts.at(di);
            // Every fifth district lies outside a company's reach, a different one per company.
            const bool covered = (di + ci) % 5 != 0;
            const QString cover = covered ? name + QStringLiteral("全境派送<br>乡镇网点自提") : QString();
            const QString uncover = covered ? QStringLiteral("偏远村庄不派送") : name + QStringLiteral("暂不派送");
            // Four quoted fields: area id, company code, covered text and uncovered text. The
            // district name appears in the covered text or the uncovered one, depending on
            // coverage.
            lines << QStringLiteral("\"%1\",\"%2\",\"%3\",\"%4\"").arg(id, c.code, cover, uncover);
        }
        files.append({QStringLiteral("api/getcode.php@code=") + c.code,
                      QByteArray(gbk.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")))});
    }

    // The time written is the moment the folder was filled, not the moment of a request.
    files.append({QStringLiteral("api/time.php"),
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()});
    // This build's own version: the update check finds nothing newer.
    files.append({QStringLiteral("update/index.php"), QByteArrayLiteral(VANTOREL_VERSION)});

    // Writing stops at the first failure, and files already written stay in place.
    for (const auto &[path, content] : files)
        if (!m_maker->publish(path, content)) {
            *error = QStringLiteral("cannot write %1 below %2").arg(path, m_folder.path());
            return false;
        }
    return true;
}

bool FakeServices::addFault(const QString &fault, QString *error)
{
    // Splitting on ':' means a target that itself contains ':' gives too many parts and is
    // refused.
    const QStringList parts = fault.split(QLatin1Char(':'));
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("--fault %1: %2").arg(fault, why);
        return false;
    };
    if (parts.size() < 2 || parts.size() > 3 || parts.first().isEmpty())
        return fail(QStringLiteral("expected method:kind[:count]"));
    const QString target = parts.at(0);
    const auto kind = parseKind(parts.at(1));
    if (!kind)
        return fail(QStringLiteral("unknown kind \"%1\"").arg(parts.at(1)));
    int count = 1;
    if (parts.size() == 3) {
        const QString c = parts.at(2).trimmed().toLower();
        bool ok = c == QLatin1String("all") || c == QLatin1String("*");
        // -1 stands for every call. A literal "-1" parses to the same value and is taken the same
        // way, while 0 and anything below -1 are refused.
        count = ok ? -1 : c.toInt(&ok);
        if (!ok || count == 0 || count < -1)
            return fail(QStringLiteral("the count is a number from 1, or \"all\""));
    }

    if (kind->fault.isLate() && target != QLatin1String("taobao.logistics.online.send")
        && target != QLatin1String("taobao.logistics.offline.send"))
        return fail(QStringLiteral("only the shipment confirmations (taobao.logistics.online.send, "
                                   "taobao.logistics.offline.send) can be applied late"));
    // The SMS paths also begin with "/", so they are matched before the maker's-server branch.
    // Error replies there use the SMS gateway's own code reply.
    if (target == FakeSmsGateway::sendPath || target == FakeSmsGateway::balancePath) {
        m_sms->injectFault(target, kind->errorReply ? FakeSmsGateway::codeReply(kind->code) : kind->fault, count);
        return true;
    }
    if (target.startsWith(QLatin1Char('/'))) {
        if (kind->errorReply)
            return fail(QStringLiteral("the maker's server has no error replies; use an HTTP fault"));
        m_makerServer->injectFault(target, kind->fault, count);
        return true;
    }
    // Only methods the gateway answers can be targeted, which catches a misspelt method name.
    if (!m_gateway->methods().contains(target))
        return fail(QStringLiteral("the gateway does not answer \"%1\"").arg(target));
    if (kind->markup) {
        const QString code = QStringLiteral("<h1 style=\"color:red\">27</h1><table border=\"1\"><tr><td>表格</td></tr></table><!--");
        // The markup stands in the code field of a complete error response, which carries the
        // message for code 27.
        m_gateway->injectFault(target, CallFault::answering(FakeTopGateway::errorResponse(code, gatewayMessage(27))),
                               count);
        return true;
    }
    m_gateway->injectFault(target,
                           kind->errorReply ? FakeTopGateway::errorReply(kind->code, gatewayMessage(kind->code))
                                            : kind->fault,
                           count);
    return true;
}

QString FakeServices::faultHelp()
{
    return QStringLiteral(
        "method:kind[:count]  method: a gateway method (taobao.trades.sold.get), an SMS gateway path "
        "(/http/SendSms, /http/GetBalance) or a path of the maker's server (/api/time.php); kind: 500, "
        "StallBefore, ReplyLost, DropBefore, DropAfter, CutBody, Malformed, Trickle<seconds> (the reply "
        "spread over that many seconds, 60 without a number: Trickle20), ErrorReply<code> "
        "(ErrorReply27, ErrorReply-4), ErrorReplyMarkup (a code that looks like HTML) or Late<seconds> (a "
        "shipment confirmation that takes effect that many seconds after it arrives, its reply lost: "
        "Late8); count: calls hit, default 1, \"all\" for every call");
}

QStringList FakeServices::endpointLines() const
{
    // Every outside address the program fetches or opens; the shop domain is only text that
    // follows a shop's id in its web address, so it stays as it is.
    const std::pair<Endpoints::Key, QString> values[] = {
        {Endpoints::TopGateway, m_gateway->url()},
        {Endpoints::TopContainer, m_container->host()},
        {Endpoints::TopAuthorize, m_container->host()},
        {Endpoints::SmsGateway, m_sms->url()},
        {Endpoints::MakerServer, m_maker->host()},
        {Endpoints::MakerPrimaryRoot, m_maker->root()},
        {Endpoints::MakerFallbackRoot, m_maker->root()},
        {Endpoints::ItemHost, m_maker->host()},
    };
    QStringList lines;
    for (const auto &[key, value] : values)
        lines << Endpoints::settingName(key) + QLatin1Char('=') + value;
    return lines;
}

bool FakeServices::writeEndpoints(const QString &dataFolder, QString *error) const
{
    const QString config = QDir(dataFolder).absoluteFilePath(QStringLiteral("config"));
    if (!QDir().mkpath(config)) {
        *error = QStringLiteral("cannot make the folder %1").arg(config);
        return false;
    }
    const QString file = config + QStringLiteral("/vantorel.ini");
    QSettings ini(file, QSettings::IniFormat);
    for (const QString &line : endpointLines()) {
        // The split is at the first '=', so a value that contains '=' is kept whole.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // QSettings writes the "endpoints/" group as the [endpoints] section of the file.
        ini.setValue(QStringLiteral("endpoints/") + line.left(eq), line.mid(eq + 1));
    }
    // sync is called first so that a failed write shows in status.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write %1").arg(file);
        return false;
    }
    return true;
}

namespace {
// Each text tells whether the call's effect took place before the fault hit. None gives an empty
// text.
QString faultText(LoopbackReply::Fault fault)
{
    using F = LoopbackReply::Fault;
    switch (fault) {
    case F::Status500: return QStringLiteral("fault: HTTP 500, nothing done");
    case F::StallBefore: return QStringLiteral("fault: never answered, nothing done");
    case F::ReplyLost: return QStringLiteral("fault: done, reply held back");
    case F::DropBefore: return QStringLiteral("fault: connection dropped, nothing done");
    case F::DropAfter: return QStringLiteral("fault: done, connection dropped");
    case F::CutBody: return QStringLiteral("fault: done, reply cut off");
    case F::Malformed: return QStringLiteral("fault: done, reply malformed");
    case F::Trickle: return QStringLiteral("fault: done, reply trickled");
    case F::None: break;
    }
    return {};
}

// The text of the first element of that name in a reply; empty when there is none.
QString firstElement(const QByteArray &body, const char *name)
{
    const QString tag = QLatin1String(name);
    // An optional CDATA opener is skipped, and the capture runs up to the next '<' or ']'.
    // "<code>27</code>" gives "27", and "<msg><![CDATA[x]]>" gives "x"; a tag with attributes does
    // not match.
    const QRegularExpression re(QLatin1Char('<') + tag + QStringLiteral(">(?:<!\\[CDATA\\[)?([^<\\]]*)"));
    return re.match(QString::fromUtf8(body)).captured(1);
}

// What a call is about: its order, its orders, its task, its page, its numbers.
QString subjectOf(const QMap<QString, QString> &p)
{
    // The first key present decides the subject. "tids" of "1;2;3" gives " 3 order(s)", and a page
    // without page_no counts as page 1.
    if (p.contains(QStringLiteral("tid")))
        return QStringLiteral(" order ") + p.value(QStringLiteral("tid"))
               + (p.contains(QStringLiteral("out_sid")) ? QStringLiteral(" waybill ") + p.value(QStringLiteral("out_sid"))
                                                        : QString());
    if (p.contains(QStringLiteral("tids")))
        return QStringLiteral(" %1 order(s)").arg(p.value(QStringLiteral("tids")).split(QLatin1Char(';')).size());
    if (p.contains(QStringLiteral("task_id")))
        return QStringLiteral(" task ") + p.value(QStringLiteral("task_id"));
    if (p.contains(QStringLiteral("page_size")))
        return QStringLiteral(" page ") + p.value(QStringLiteral("page_no"), QStringLiteral("1"));
    if (p.contains(QStringLiteral("Phone"))) {
        const QStringList phones = p.value(QStringLiteral("Phone")).split(QLatin1Char(','));
        return phones.size() == 1 ? QStringLiteral(" to ") + phones.first()
                                  : QStringLiteral(" to %1 numbers").arg(phones.size());
    }
    if (p.contains(QStringLiteral("target_id")))
        return QStringLiteral(" area ") + p.value(QStringLiteral("target_id"));
    return {};
}

QString outcomeOf(const LoopbackReply &reply)
{
    // Checked in order: an injected fault, a non-200 status, a gateway error, then the first
    // status-like element found.
    if (reply.fault != LoopbackReply::Fault::None)
        return faultText(reply.fault);
    if (reply.status != 200)
        return QStringLiteral("HTTP %1").arg(reply.status);
    if (reply.body.contains("<error_response>"))
        return QStringLiteral("error ") + firstElement(reply.body, "code") + QLatin1Char(' ')
               + firstElement(reply.body, "msg");
    // The one value that says how the call went, where the reply has one.
    for (const char *name : {"total_results", "is_success", "task_id", "status", "response"}) {
        const QString value = firstElement(reply.body, name);
        if (!value.isEmpty())
            return QStringLiteral("ok, ") + QLatin1String(name) + QLatin1Char(' ') + value;
    }
    return QStringLiteral("ok");
}
} // namespace

void FakeServices::logCalls(std::function<void(const QString &)> log)
{
    const auto watch = [log](const char *service) -> LoopbackHttpServer::Observer {
        // An empty log gives an empty observer, so calling logCalls with no function stops the
        // logging.
        if (!log)
            return {};
        const QString name = QLatin1String(service);
        return [log, name](const LoopbackRequest &req, const LoopbackReply &reply) {
            const QMap<QString, QString> params = req.params();
            const QString path = req.decodedPath();
            QString what = params.value(QStringLiteral("method"));
            // Gateway calls are named by their method parameter; anything else is shown as the
            // HTTP verb and path.
            if (what.isEmpty() || path != QLatin1String("/router/rest"))
                what = QString::fromLatin1(req.method) + QLatin1Char(' ') + path;
            // The maker's files are told apart by their query; the container's carries a code.
            if (name == QLatin1String("maker") && !req.query.isEmpty())
                what += QStringLiteral("?") + QUrl::fromPercentEncoding(req.query);
            // A call that brings a session key or an authorisation code away is said so, not shown.
            QString outcome = outcomeOf(reply);
            // The checks are exclusive and run in order: a handed-out session key, then an HTML
            // page by its title, then a maker file by its size.
            if (reply.fault == LoopbackReply::Fault::None && reply.body.contains("top_session="))
                outcome = QStringLiteral("ok, session key handed out");
            else if (reply.fault == LoopbackReply::Fault::None && reply.contentType.startsWith("text/html"))
                outcome = QStringLiteral("page \"") + firstElement(reply.body, "title") + QLatin1Char('"');
            else if (name == QLatin1String("maker") && reply.status == 200 && reply.fault == LoopbackReply::Fault::None)
                outcome = QStringLiteral("ok, %1 bytes").arg(reply.body.size());
            // Maker lines leave out the subject, since their query is already part of the text.
            log(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + name + QLatin1Char(' ') + what
                + (name == QLatin1String("maker") ? QString() : subjectOf(params)) + QStringLiteral(": ") + outcome);
        };
    };
    m_gatewayServer->setObserver(watch("gateway"));
    m_smsServer->setObserver(watch("sms"));
    m_makerServer->setObserver(watch("maker"));
}

QStringList FakeServices::banner() const
{
    QStringList lines;
    lines << QStringLiteral("%1 sample orders of %2 shop(s), seed %3; the maker's files in %4")
                 .arg(m_orders.trades().size())
                 .arg(m_shops.size())
                 .arg(m_options.seed)
                 .arg(m_folder.path());
    lines << QStringLiteral("App key:    ") + appKey() << QStringLiteral("App secret: ") + appSecret();
    for (const Shop &s : m_shops)
        lines << QStringLiteral("Shop %1: session key %2, SMS account %3 password %4")
                     .arg(s.nick, s.session, s.smsAccount, s.smsPassword);
    for (const QString &tid : m_paidLater) {
        // Every tid here came from the orders' own trades in start, so the lookup finds a trade.
        const SampleTrade *t = m_orders.trade(tid);
        lines << QStringLiteral("Paid later: order %1 of %2 (buyer %3) waits for payment until the fakes have answered it"
                                " unpaid; from the next order call on (a download, 刷新订单) it is paid")
                     .arg(tid, t->sellerNick, t->buyerNick);
    }
    lines << QStringLiteral("Authorisation pages (the settings window's 在线订购应用激活 and 商家后台应用激活 open them): ")
                 + m_container->host() + QStringLiteral("/container?appkey=") + appKey() + QStringLiteral(" and ")
                 + m_container->host() + QStringLiteral("/auth/authorize.htm?appkey=") + appKey();
    lines << QStringLiteral("Under [endpoints] in config/vantorel.ini of the data folder:");
    lines << endpointLines();
    return lines;
}

QStringList FakeServices::shippedOrders() const
{
    // Restored orders come first, then every order the gateway saw shipped, each listed once. Each
    // line's "tid STATUS" form is exactly what restoreShipped reads back.
    QStringList tids = m_restored;
    for (const FakeTopGateway::Shipment &shipment : m_gateway->shipments())
        if (!tids.contains(shipment.tid))
            tids << shipment.tid;
    QStringList lines;
    for (const QString &tid : std::as_const(tids)) {
        const QString status = m_gateway->tradeStatus(tid);
        if (status != sendGoods)
            lines << tid + QLatin1Char(' ') + status;
    }
    return lines;
}

int FakeServices::restoreShipped(const QStringList &lines)
{
    // A line is trimmed and must be digits, one space, then capitals and underscores. Lines with a
    // tid the sample does not hold are skipped.
    static const QRegularExpression line(QStringLiteral("^(\\d+) ([A-Z_]+)$"));
    int taken = 0;
    for (const QString &text : lines) {
        const QRegularExpressionMatch m = line.match(text.trimmed());
        if (!m.hasMatch() || !m_orders.trade(m.captured(1)))
            continue;
        m_gateway->setTradeStatus(m.captured(1), m.captured(2));
        // A tid is recorded once, but every matching line counts towards the number returned.
        if (!m_restored.contains(m.captured(1)))
            m_restored << m.captured(1);
        ++taken;
    }
    return taken;
}

QStringList FakeServices::summary() const
{
    QStringList lines;
    const QList<FakeTopGateway::Call> calls = m_gateway->calls();
    for (const QString &method : m_gateway->methods()) {
        // Methods never called are left out. attempts counts every call, and handled counts the
        // calls the gateway recorded for that method.
        const int attempts = m_gateway->attempts(method);
        if (attempts == 0)
            continue;
        const auto handled = std::count_if(calls.begin(), calls.end(),
                                           [&](const FakeTopGateway::Call &c) { return c.method == method; });
        lines << QStringLiteral("%1: %2 call(s), %3 handled").arg(method).arg(attempts).arg(handled);
    }
    lines << QStringLiteral("Shipment confirmations: %1").arg(m_gateway->shipments().size());
    lines << QStringLiteral("Texts accepted: %1").arg(m_sms->messages().size());
    return lines;
}
