/*
 * Builds the text of the delivery-area window for the order on show. report() reads the stored
 * kdarea rows picked by the area dataset's filter and names each company by its print template,
 * and it falls back to refresh() when none are stored. refresh() asks the gateway for the partners
 * of the order's district through a working file named by the district. It lists every template's
 * coverage in prnum order and writes the partners it found into kdarea. Both return a View;
 * messages go through the prompts, and SQL errors are caught and shown.
 */
#include "sync/DeliveryAreaLookup.h"

#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlRun.h"
#include "core/settings/Settings.h"
#include "core/uweb/Download.h"
#include "core/data/Lookup.h"
#include "sync/ReplyPage.h"
#include "sync/RewriteList.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <utility>

namespace {
const QString reportCaption = QStringLiteral("快递派送范围查询");
const QString failedCaption = QStringLiteral("查询失败");
const QString pickOrder = QStringLiteral("请点击需要查询的订单后再试！");
// This is the area dataset's filter before any order was clicked, and report() treats it like an
// empty filter.
const QString noOrderFilter = QStringLiteral("area_id=110");
// refresh() turns this area code away with its own message before making any request.
const QString unknownArea = QStringLiteral("888888");
const QString resultSuffix = QStringLiteral(" 派送查询结果");

// The coverage lines of one company.
void addCoverage(QStringList &lines, const QString &templateName, const QString &cover, const QString &uncover)
{
    // Each company gets four lines: a heading, the coverage, a line holding one blank, and the
    // exclusions.
    lines << templateName + resultSuffix << QStringLiteral("派送范围：  ") + cover << QStringLiteral(" ")
          << QStringLiteral("不送范围：  ") + uncover;
}

// The area names the working file, so only a district code is taken.
bool isDistrictCode(const QString &area)
{
    // The area must be exactly six ASCII digits: "110101" passes, while "11010", "1101011" and
    // "11010a" fail, so no path characters reach the file name.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(area).hasMatch();
}

// Reads and deletes the working file; false when there is none or it cannot be read.
bool takeFile(const QString &file, QByteArray &bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // The file is deleted on every path, so a broken or already read reply is never reused by
        // a later refresh.
        f.remove();
        return false;
    }
    bytes = f.readAll();
    // After a read error the bytes may be partial, and the false result keeps them from being
    // parsed.
    const bool whole = f.error() == QFileDevice::NoError;
    f.close();
    f.remove();
    return whole;
}
} // namespace

DeliveryAreaLookup::DeliveryAreaLookup(Settings &settings, DataHub &hub, HttpClient &http, Prompts &prompts,
                                       const QString &folder)
    : m_settings(settings), m_hub(hub), m_http(http), m_prompts(prompts), m_folder(folder)
{
}

QString DeliveryAreaLookup::rule() { return QString(93, QLatin1Char('-')); }

// For example, state "A", city "B" and an empty district give "地址： A B  " followed by the address,
// because an empty field still adds its blank.
QString DeliveryAreaLookup::addressLabel(const QVariantMap &order)
{
    QString label = QStringLiteral("地址： ");
    for (const char *field : {"receiver_state", "receiver_city", "receiver_district"})
        label += order.value(QLatin1String(field)).toString() + QLatin1Char(' ');
    return label + order.value(QStringLiteral("receiver_address")).toString();
}

uweb::TopParams DeliveryAreaLookup::params(const QString &sourceArea, const QString &targetArea)
{
    return {{QStringLiteral("method"), QStringLiteral("taobao.logistics.partners.get")},
            {QStringLiteral("service_type"), QStringLiteral("online")},
            {QStringLiteral("source_id"), sourceArea},
            {QStringLiteral("target_id"), targetArea}};
}

QVariantMap DeliveryAreaLookup::currentOrder() const
{
    // The row shown: orders imported under one order number, or none, are each an order.
    const qint64 id = m_hub.trades->rowId(m_hub.trades->currentRow());
    QVariantMap order;
    // A negative row id means there is no current row, and the empty map then reads as an empty
    // area everywhere.
    if (id < 0)
        return order;
    QSqlQuery q = sqlRun(QStringLiteral("select area_id, receiver_state, receiver_city, receiver_district, "
                                        "receiver_address from trades where id=?"),
                         {id});
    // The keys are the column names, so callers look up area_id and the receiver fields by those
    // names. When no row matches, the map stays empty.
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            order.insert(q.record().fieldName(i), q.value(i));
    return order;
}

void DeliveryAreaLookup::tellFailure() const
{
    m_prompts.notice(QStringLiteral("派送范围查询失败，请稍后再试！"), failedCaption);
}

DeliveryAreaLookup::View DeliveryAreaLookup::report()
{
    View view;
    const QString filter = m_hub.area->filter();
    // An empty or placeholder filter means no order was chosen, so only the hint is shown and the
    // view stays empty.
    if (filter == noOrderFilter || filter.isEmpty()) {
        m_prompts.msgok(pickOrder, reportCaption);
        return view;
    }
    try {
        // The filter is the queues' own text, its value written by sqlFilter.
        QSqlQuery rows = sqlRun(QStringLiteral("select code, cover, uncover from kdarea where ") + filter
                                + QStringLiteral(" order by num desc"));
        // The list starts with one rule, so a size of one after the loop means no stored row
        // matched.
        QStringList lines{rule()};
        while (rows.next()) {
            // Rows come with the highest num first, and each company code is named by its template
            // in prmoudle.
            const QString name = uweb::getfield(QStringLiteral("printmoudle"),
                                                QStringLiteral("prmoudle where company_code=?"), {rows.value(0)});
            addCoverage(lines, name, rows.value(1).toString(), rows.value(2).toString());
            lines << rule();
        }
        const QVariantMap order = currentOrder();
        // When no rows are stored, an area that is not six characters long ends silently.
        // Otherwise refresh() runs and the window opens even if refresh() stopped with a message.
        // A six-character area that is not all digits gets refresh()'s hint to pick an order.
        if (lines.size() == 1) {
            if (order.value(QStringLiteral("area_id")).toString().size() != 6)
                return view;
            view = refresh();
            view.show = true;
            return view;
        }
        view.show = view.filled = true;
        view.label = addressLabel(order);
        view.lines = lines;
    } catch (const SqlError &e) {
        m_prompts.msgok(QString::fromUtf8(e.what()), reportCaption);
    }
    return view;
}

DeliveryAreaLookup::View DeliveryAreaLookup::refresh()
{
    View view;
    try {
        const QVariantMap order = currentOrder();
        const QString area = order.value(QStringLiteral("area_id")).toString();
        if (area == unknownArea) {
            m_prompts.plain(QStringLiteral("地址不详，补充收件市区资料后从新再试！"));
            return view;
        }
        if (!isDistrictCode(area)) {
            m_prompts.msgok(pickOrder, reportCaption);
            return view;
        }
        // An earlier refresh that never got to read its reply left it; it is read instead.
        const QString file = QDir(m_folder).filePath(area + QStringLiteral(".xml"));
        if (!QFile::exists(file)) {
            // The request's source is the area stored for the current shop in sellerini.
            const QString source = uweb::getfield(QStringLiteral("area_id"), QStringLiteral("sellerini where id=?"),
                                                  {m_settings.currentShopId()});
            uweb::download(m_http, uweb::topurl(params(source, area)), file); // a miss shows below
        }
        QByteArray bytes;
        // A failed download leaves no file, so takeFile() fails here and the general failure
        // message is shown.
        if (!takeFile(file, bytes)) {
            tellFailure();
            return view;
        }
        const RewriteList rewrite(uweb::getfield(QStringLiteral("sessionkey"), QStringLiteral("pagesize")));
        const ReplyPage::ParsedPage page = ReplyPage::read(ReplyPage::Kind::Partners, bytes, rewrite);
        // A gateway error code in the reply is shown in the message, and nothing is stored.
        if (!page.code.isEmpty()) {
            m_prompts.notice(QStringLiteral("错误：") + page.code
                                 + QStringLiteral(" 查询失败，请检查Open API参数是否已应用成功！"),
                             failedCaption);
            return view;
        }
        // Only a well-formed reply whose root is the partners response is used.
        if (!page.ok() || page.root != QLatin1String("logistics_partners_get_response")) {
            tellFailure();
            return view;
        }

        QList<std::pair<QString, QString>> templates; // (name, company code) by priority
        QSqlQuery q = sqlRun(QStringLiteral("select printmoudle, company_code from prmoudle order by prnum"));
        while (q.next())
            templates.append({q.value(0).toString(), q.value(1).toString()});

        view.filled = true;
        view.label = addressLabel(order);
        view.lines << rule();
        // Coverage to store per template with a partner, under the template's company code
        // (which the queues and the report look up); a company of two templates twice.
        QList<std::pair<QString, const ReplyPage::Partner *>> found;
        // A template whose company code has no partner gets a fixed line in place of its coverage,
        // and nothing is stored for it.
        for (const auto &[name, code] : std::as_const(templates)) {
            if (const ReplyPage::Partner *partner = ReplyPage::partnerFor(page.partners, code)) {
                addCoverage(view.lines, name, partner->coverRemark, partner->uncoverRemark);
                found.append({code, partner});
            } else {
                view.lines << name + resultSuffix << QStringLiteral("在线下单暂不支持");
            }
            view.lines << rule();
        }

        try {
            // For each (company code, area) pair, an existing row has its cover and uncover
            // replaced; otherwise a row is inserted with num 0. A company found through two
            // templates is written twice with the same texts.
            sqlTransaction([&] {
                for (const auto &[code, p] : std::as_const(found)) {
                    const QVariantList key{code, area};
                    QSqlQuery count = sqlRun(QStringLiteral("select count(code) from kdarea where code=? and area_id=?"), key);
                    if (count.next() && count.value(0).toInt() > 0)
                        sqlRun(QStringLiteral("update kdarea set cover=?, uncover=? where code=? and area_id=?"),
                               QVariantList{p->coverRemark, p->uncoverRemark} + key);
                    else
                        sqlRun(QStringLiteral("insert into kdarea (num, area_id, code, cover, uncover) values (0, ?, ?, ?, ?)"),
                               {area, code, p->coverRemark, p->uncoverRemark});
                }
            });
        } catch (const SqlError &e) {
            // A failed store is only reported: the view stays filled, and the gateway's coverage
            // is still shown.
            m_prompts.notice(QStringLiteral("派送范围未能保存：") + QString::fromUtf8(e.what()), failedCaption);
        }
        m_hub.area->refresh();
        // Rewrite problems are reported after storing, and the affected texts were stored
        // unchanged.
        if (page.rewriteFailed || !rewrite.invalidPatterns().isEmpty())
            m_prompts.msgok(QStringLiteral("替换规则未能全部使用，相关内容按原样保存"), reportCaption);
    } catch (const SqlError &e) {
        m_prompts.msgok(QString::fromUtf8(e.what()), reportCaption);
    }
    return view;
}
