/*
 * Keeps the waybill (prmoudle) and packing-list (mplist) tables, the downloaded catalogue
 * (sysmoudle) and the template files in step. Catalogue text is fetched over HTTP, parsed by
 * parseCatalogue and stored only for names not already held. add() then copies a sysmoudle entry
 * into the table in use and fetches its file through downloadFile, which checks that the bytes
 * load as a template before writing them. Each write runs inside sqlTransaction. Changes to the
 * in-use tables are followed by refresh(), which reloads the settings' template lists and re-reads
 * whichever of the two hub datasets are open.
 */
#include "detail/TemplateStore.h"

#include "core/Paths.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/data/SqlFilter.h"
#include "core/data/SqlRun.h"
#include "core/net/Endpoints.h"
#include "core/net/HttpClient.h"
#include "core/settings/Settings.h"
#include "core/text/CommaText.h"
#include "core/data/Lookup.h"
#include "core/text/Reply.h"
#include "core/text/Text.h"
#include "report/ReportTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

namespace {
const QString DeleteQuestion = QStringLiteral("以下操作将删除选中模板，确认继续操作？") + QString(11, QChar(0x3000));
const QString DeleteCaption = QStringLiteral("删除模板提醒");
const QString MissingFile = QStringLiteral("找不到快递模板文件，请确认模板文件已经下载至本地") + QString(10, QChar(0x3000));
const QString EditCaption = QStringLiteral("编辑快递模板");
const QString CatalogueCaption = QStringLiteral("查看系统模板");
const QString AddCaption = QStringLiteral("下载系统模板");

// Waybill maps to prmoudle and every other Kind to mplist; the result is pasted into SQL text, so
// only these two fixed names ever reach it.
QString table(TemplateStore::Kind kind)
{
    return kind == TemplateStore::Waybill ? QStringLiteral("prmoudle") : QStringLiteral("mplist");
}

// The waybill name: between the first and second "|", to the line end when there is one "|",
// the whole line when there is none.
QString waybillName(const QString &line)
{
    const qsizetype first = line.indexOf(QLatin1Char('|'));
    if (first < 0)
        return line;
    // Example: "a|b|c" gives "b"; "a|b" has no second bar and gives "b" through mid to the line
    // end.
    const qsizetype second = line.indexOf(QLatin1Char('|'), first + 1);
    return second < 0 ? line.mid(first + 1) : line.mid(first + 1, second - first - 1);
}
} // namespace

TemplateStore::TemplateStore(DataHub *hub, Settings *settings, Prompts &prompts, HttpClient &client)
    : m_hub(hub), m_settings(settings), m_prompts(prompts), m_client(client)
{
}

// Settings and hub are each skipped when null; a hub dataset that is not open is left alone, so
// only tables already being shown are re-read.
void TemplateStore::refresh()
{
    if (m_settings)
        m_settings->reloadTemplates();
    if (m_hub) {
        for (HubDataset *d : {m_hub->prmoudle, m_hub->mplist})
            if (d->isOpen())
                d->refresh();
    }
}

bool TemplateStore::chooseDefaultWaybill(qint64 id)
{
    // By id: a name match would also mark rows whose names differ only in case or through a
    // "_" or "%" taken as a wildcard.
    if (uweb::getvalue(QStringLiteral("select count(*) from prmoudle where id=?"), {id}) != QLatin1String("1"))
        return false;
    // (id=?) is 1 for the chosen row and 0 for all others, so one statement clears the old default
    // and sets the new one; the count of exactly "1" above guarantees that some row gets 1.
    sqlTransaction([&] { sqlRun(QStringLiteral("update prmoudle set sel=(id=?)"), {id}); });
    refresh();
    return true;
}

void TemplateStore::chooseCurrentList(const QString &name)
{
    // mlist compares without case in the table; the choice is by the exact text.
    sqlTransaction([&] {
        // A row with a NULL mlist makes the comparison NULL; coalesce turns that into 0, so every
        // row ends with flag 0 or 1.
        sqlRun(QStringLiteral("update mplist set flag=coalesce(mlist = ? collate binary, 0)"), {name});
    });
    refresh();
}

bool TemplateStore::remove(Kind kind, qint64 id)
{
    // An answer of No touches nothing and gives false, the same result as for a missing row.
    if (!m_prompts.yesNo(DeleteQuestion, DeleteCaption))
        return false;
    bool removed = false;
    sqlTransaction([&] {
        if (kind == Waybill) {
            // A waybill id with no row leaves the lambda early, so removed stays false and nothing
            // is deleted.
            QSqlQuery q = sqlRun(QStringLiteral("select company_code from prmoudle where id=?"), {id});
            if (!q.next())
                return;
            const QString code = q.value(0).toString();
            // count(company_code) counts the rows sharing the code, this one included; "1" means
            // this row is the code's last template, and only then are the company's kdarea rows
            // dropped, in the same transaction as the row itself.
            if (uweb::getvalue(QStringLiteral("select count(company_code) from prmoudle where company_code=?"), {code})
                == QLatin1String("1"))
                sqlRun(QStringLiteral("delete from kdarea where code=?"), {code});
        }
        removed = sqlRun(QStringLiteral("delete from %1 where id=?").arg(table(kind)), {id}).numRowsAffected() > 0;
    });
    // The area dataset is re-read only after a waybill removal, because only that path can delete
    // kdarea rows.
    if (kind == Waybill && m_hub && m_hub->area->isOpen())
        m_hub->area->refresh();
    refresh();
    return removed;
}

QString TemplateStore::templateFile(Kind kind, const QString &path)
{
    // The check runs on the name with its ".fr3" suffix, the form the file will have, and an empty
    // path is refused too, so "" never maps to a bare ".fr3". Example: "sf" gives templateDir() +
    // "/sf.fr3" for a waybill.
    if (!Paths::isPlainFileName(path + QStringLiteral(".fr3")) || path.isEmpty())
        return {};
    return (kind == Waybill ? Paths::templateDir() : Paths::templateOrderDir()) + QLatin1Char('/') + path
           + QStringLiteral(".fr3");
}

QString TemplateStore::editableFile(Kind kind, const QString &path)
{
    const QString file = templateFile(kind, path);
    // An empty result from templateFile and a file that is absent or is not a regular file both
    // get the missing-file message.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        m_prompts.msgok(MissingFile, EditCaption);
        return {};
    }
    return file;
}

QString TemplateStore::cataloguePath(Kind kind)
{
    return kind == Waybill ? QStringLiteral("/myapi/getmb.php?prmoudle=down")
                           : QStringLiteral("/myapi/getmb.php?prmoudle=mymplist");
}

// Waybill lines are comma text "code,-,short name,company,path,reg" whose name sits between the
// first two "|" (a line of fewer than six items is no entry); packing-list lines are
// "name|description|path". Blank lines are no entries.
QList<TemplateStore::Entry> TemplateStore::parseCatalogue(Kind kind, const QString &text)
{
    QList<Entry> out;
    // CRLF is tried before a lone CR or LF, so a Windows line break yields one line and not an
    // empty one between.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        if (uweb::delphiTrim(line).isEmpty())
            continue;
        Entry e;
        if (kind == Waybill) {
            // The six-item count comes from commaSplit, but the name is taken from the raw line by
            // waybillName, so the "|" positions decide the name whatever the comma items hold.
            const QStringList items = uweb::commaSplit(line);
            if (items.size() < 6)
                continue;
            e.printmoudle = waybillName(line);
            e.company_code = items.at(0);
            e.pname1 = items.at(2);
            e.pname2 = items.at(3);
            e.path = items.at(4);
            e.reg = items.at(5);
        } else {
            // Parts 1, 2 and 3 fill the name, the description (kept in pname1) and the path;
            // pname2, company_code and reg stay empty.
            e.printmoudle = uweb::getpart(line, 1);
            e.pname1 = uweb::getpart(line, 2);
            e.path = uweb::getpart(line, 3);
        }
        out.append(e);
    }
    return out;
}

bool TemplateStore::fetchCatalogue(Kind kind)
{
    QString text;
    try {
        // A non-OK status or a thrown HttpError leaves text empty; an OK body is decoded as GBK.
        const HttpResponse reply = m_client.get(Endpoints::makerServer() + cataloguePath(kind));
        if (reply.ok())
            text = QStringDecoder("GBK").decode(reply.body);
    } catch (const HttpError &) {
        // Told below like any reply that is no catalogue.
    }
    // The reply counts as a catalogue only when it contains the kind's marker word, so an empty
    // text from a failed request ends here as well, with the operator told and nothing stored.
    if (!text.contains(kind == Waybill ? QStringLiteral("快递") : QStringLiteral("发货"))) {
        m_prompts.msgok(QStringLiteral("数据传输异常，请稍后再试"), CatalogueCaption);
        return false;
    }
    // lb is stored and matched as a bool, true for waybills and false for packing lists, the same
    // split as the lb=1 / lb=0 filters of catalogueFilter.
    const bool lb = kind == Waybill;
    sqlTransaction([&] {
        for (const Entry &e : parseCatalogue(kind, text)) {
            // An entry whose name sysmoudle already holds for the same lb is skipped, so a
            // repeated fetch adds only new names and never updates existing rows.
            if (uweb::getvalue(QStringLiteral("select count(*) from sysmoudle where lb=? and printmoudle=?"),
                               {lb, e.printmoudle})
                != QLatin1String("0"))
                continue;
            sqlRun(QStringLiteral("insert into sysmoudle(printmoudle,pname1,pname2,company_code,path,reg,lb)"
                                  "values(?,?,?,?,?,?,?)"),
                   {e.printmoudle, e.pname1, e.pname2, e.company_code, e.path, e.reg, lb});
        }
    });
    // Only sysmoudle is re-read here; the in-use tables are untouched, so refresh() is not called.
    if (m_hub && m_hub->sysmoudle->isOpen())
        m_hub->sysmoudle->refresh();
    return true;
}

QString TemplateStore::catalogueFilter(Kind kind, const QString &keyword)
{
    const QString t = uweb::delphiTrim(keyword);
    const bool waybill = kind == Waybill;
    const QString lb = waybill ? QStringLiteral("lb=1") : QStringLiteral("lb=0");
    // The keyword is trimmed first; the search box's placeholder text for the kind counts as no
    // keyword and gives the whole kind.
    if (t.isEmpty() || t == (waybill ? QStringLiteral("关键词搜索") : QStringLiteral("关键字搜索")))
        return lb;
    // Waybills are searched on pname2 and packing lists on printmoudle; sqlLikeContains builds the
    // pattern from the keyword, the LIKE names backslash as its escape character, and sqlFilter
    // combines the clause with that one value.
    return sqlFilter(lb + (waybill ? QStringLiteral(" and pname2 like ? escape '\\'")
                                   : QStringLiteral(" and printmoudle like ? escape '\\'")),
                     {sqlLikeContains(t)});
}

TemplateStore::Entry TemplateStore::entryOf(const QVariantMap &row)
{
    // A column missing from the row gives an empty text; the brace order follows Entry's fields.
    auto s = [&](const char *f) { return row.value(QString::fromLatin1(f)).toString(); };
    return {s("printmoudle"), s("pname1"), s("pname2"), s("company_code"), s("path"), s("reg")};
}

bool TemplateStore::add(Kind kind, const Entry &e)
{
    const bool waybill = kind == Waybill;
    const QString nameColumn = waybill ? QStringLiteral("printmoudle") : QStringLiteral("mlist");
    // The catalogue name is matched against printmoudle for waybills and against mlist for packing
    // lists, the column each table keeps it in.
    if (uweb::getvalue(QStringLiteral("select count(*) from %1 where %2=?").arg(table(kind), nameColumn),
                       {e.printmoudle})
        != QLatin1String("0")) {
        m_prompts.msgok(QStringLiteral("模板已经存在，无需从新添加"), AddCaption);
        return false;
    }
    sqlTransaction([&] {
        const QString mark = waybill ? QStringLiteral("sel") : QStringLiteral("flag");
        // first is true when no row of the table is marked (sel or flag equal to 1), so the new
        // row becomes the default or current one; otherwise it goes in unmarked.
        const bool first = uweb::getvalue(QStringLiteral("select count(*) from %1 where %2=1").arg(table(kind), mark))
                           == QLatin1String("0");
        // A waybill row starts with prnum 0; a packing-list row keeps the entry's pname1 as its sm
        // description and takes no pname2, company_code or reg.
        if (waybill)
            sqlRun(QStringLiteral("insert into prmoudle(company_code,printmoudle,pname1,pname2,path,reg,prnum,sel)"
                                  "values(?,?,?,?,?,?,0,?)"),
                   {e.company_code, e.printmoudle, e.pname1, e.pname2, e.path, e.reg, first});
        else
            sqlRun(QStringLiteral("insert into mplist(mlist,sm,path,flag)values(?,?,?,?)"),
                   {e.printmoudle, e.pname1, e.path, first});
    });
    // The row is committed and the views refreshed before the download, so the row stays even when
    // the file never arrives.
    refresh();

    // Each outcome only picks the message; true is returned for all three.
    switch (downloadFile(kind, e.path)) {
    case Fetched::Stored:
        m_prompts.msgok(waybill ? QStringLiteral("系统内置模板下载成功") : QStringLiteral("系统内置发货单模板下载成功"),
                        AddCaption);
        break;
    case Fetched::Failed:
        m_prompts.msgok(QStringLiteral("系统内置模板已经添加至数据库"), AddCaption);
        break;
    case Fetched::TransportError:
        m_prompts.msgok(QStringLiteral("网络异常，系统内置模板下载失败"), AddCaption);
        break;
    }
    return true;
}

TemplateStore::Fetched TemplateStore::downloadFile(Kind kind, const QString &path)
{
    // A path that templateFile refuses never reaches the network.
    const QString file = templateFile(kind, path);
    if (file.isEmpty())
        return Fetched::Failed;
    // The path is percent-encoded as one URL segment, so blanks and non-ASCII names survive;
    // waybills and packing lists use different URL prefixes.
    const QString url = Endpoints::makerServer()
                        + (kind == Waybill ? QStringLiteral("/api/kd/mb/") : QStringLiteral("/api/kd/mb2/"))
                        + QString::fromLatin1(QUrl::toPercentEncoding(path)) + QStringLiteral(".fr3");
    HttpResponse reply;
    try {
        // The limit object lives only inside the try block, around this one request.
        const ScopedHttpLimit limit(m_client, HttpLimits::templateFile);
        reply = m_client.get(url);
    } catch (const HttpError &) {
        return Fetched::TransportError;
    }
    // An error page answered with 200 is no template: it must not take a template's place.
    ReportTemplate check;
    // loadFromData parses the body as a template; a failed status or a body that does not parse
    // leaves the file on disk untouched.
    if (!reply.ok() || !check.loadFromData(reply.body))
        return Fetched::Failed;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
    // write or failed commit leaves any earlier file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(reply.body) != reply.body.size() || !out.commit())
        return Fetched::Failed;
    return Fetched::Stored;
}
