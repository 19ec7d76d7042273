#include "report/ReportTemplate.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <cmath>

namespace {

const QString kText = QStringLiteral("Text");
const QString kName = QStringLiteral("Name");

QString formatNumber(double v)
{
    if (std::isfinite(v) && v == std::round(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ReportElement

QString ReportElement::className() const
{
    return m_node ? m_node->name() : QString();
}

ReportElementKind ReportElement::kind() const
{
    if (!m_node || m_node->kind() != ReportNode::Kind::Element)
        return ReportElementKind::Null;
    static const QHash<QString, ReportElementKind> kinds = {
        {QStringLiteral("TfrxReport"), ReportElementKind::Report},
        {QStringLiteral("TfrxDataPage"), ReportElementKind::DataPage},
        {QStringLiteral("TfrxReportPage"), ReportElementKind::Page},
        {QStringLiteral("TfrxMemoView"), ReportElementKind::Text},
        {QStringLiteral("TfrxSysMemoView"), ReportElementKind::Text},
        {QStringLiteral("TfrxPictureView"), ReportElementKind::Picture},
        {QStringLiteral("TfrxLineView"), ReportElementKind::Line},
        {QStringLiteral("TfrxShapeView"), ReportElementKind::Shape},
        {QStringLiteral("TfrxBarCodeView"), ReportElementKind::Barcode},
    };
    const auto it = kinds.constFind(m_node->name());
    if (it != kinds.constEnd())
        return *it;
    if (bandType() != ReportBandType::None)
        return ReportElementKind::Band;
    return ReportElementKind::Other;
}

ReportBandType ReportElement::bandType() const
{
    if (!m_node)
        return ReportBandType::None;
    static const QHash<QString, ReportBandType> types = {
        {QStringLiteral("TfrxReportTitle"), ReportBandType::ReportTitle},
        {QStringLiteral("TfrxReportSummary"), ReportBandType::ReportSummary},
        {QStringLiteral("TfrxPageHeader"), ReportBandType::PageHeader},
        {QStringLiteral("TfrxPageFooter"), ReportBandType::PageFooter},
        {QStringLiteral("TfrxHeader"), ReportBandType::Header},
        {QStringLiteral("TfrxFooter"), ReportBandType::Footer},
        {QStringLiteral("TfrxMasterData"), ReportBandType::MasterData},
        {QStringLiteral("TfrxDetailData"), ReportBandType::DetailData},
        {QStringLiteral("TfrxSubdetailData"), ReportBandType::SubdetailData},
        {QStringLiteral("TfrxChild"), ReportBandType::Child},
        {QStringLiteral("TfrxGroupHeader"), ReportBandType::GroupHeader},
        {QStringLiteral("TfrxGroupFooter"), ReportBandType::GroupFooter},
        {QStringLiteral("TfrxColumnHeader"), ReportBandType::ColumnHeader},
        {QStringLiteral("TfrxColumnFooter"), ReportBandType::ColumnFooter},
        {QStringLiteral("TfrxOverlay"), ReportBandType::Other},
    };
    return types.value(m_node->name(), ReportBandType::None);
}

bool ReportElement::isObject() const
{
    switch (kind()) {
    case ReportElementKind::Text:
    case ReportElementKind::Picture:
    case ReportElementKind::Line:
    case ReportElementKind::Shape:
    case ReportElementKind::Barcode:
        return true;
    case ReportElementKind::Other:
        return m_node->hasAttribute(kName);
    default:
        return false;
    }
}

QString ReportElement::name() const
{
    return attribute(kName);
}

ReportElement ReportElement::parent() const
{
    if (!m_node || !m_node->parent() || m_node->parent()->name().isEmpty())
        return {};
    return ReportElement(m_node->parent());
}

QList<ReportElement> ReportElement::children() const
{
    QList<ReportElement> out;
    if (m_node)
        for (ReportNode *n : m_node->elements())
            out.append(ReportElement(n));
    return out;
}

QList<ReportElement> ReportElement::descendants() const
{
    QList<ReportElement> out;
    if (!m_node)
        return out;
    m_node->forEachElement([&](ReportNode *n) {
        if (n != m_node)
            out.append(ReportElement(n));
    });
    return out;
}

QString ReportElement::attribute(const QString &name, const QString &fallback) const
{
    return m_node ? m_node->attribute(name, fallback) : fallback;
}

void ReportElement::setAttribute(const QString &name, const QString &value)
{
    if (m_node)
        m_node->setAttribute(name, value);
}

double ReportElement::number(const QString &name, double fallback) const
{
    if (!m_node || !m_node->hasAttribute(name))
        return fallback;
    bool ok = false;
    const double v = m_node->attribute(name).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

void ReportElement::setNumber(const QString &name, double value)
{
    setAttribute(name, formatNumber(value));
}

bool ReportElement::flag(const QString &name, bool fallback) const
{
    if (!m_node || !m_node->hasAttribute(name))
        return fallback;
    const QString v = m_node->attribute(name).trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1"))
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0"))
        return false;
    return fallback;
}

void ReportElement::setFlag(const QString &name, bool value)
{
    setAttribute(name, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void ReportElement::setRect(const QRectF &r)
{
    setLeft(r.left());
    setTop(r.top());
    setWidth(r.width());
    setHeight(r.height());
}

void ReportElement::moveBy(double dx, double dy)
{
    setLeft(left() + dx);
    setTop(top() + dy);
}

QString ReportElement::text() const
{
    return attribute(kText);
}

void ReportElement::setText(const QString &text)
{
    setAttribute(kText, text);
}

void ReportElement::setLiteralText(const QString &text)
{
    setText(text);
    setFlag(QStringLiteral("AllowExpressions"), false);
}

QFont ReportElement::font() const
{
    QFont f(substituteFontFamily(attribute(QStringLiteral("Font.Name"), QStringLiteral("宋体"))));
    double points = 10;
    if (m_node && m_node->hasAttribute(QStringLiteral("Font.Size"))) {
        points = number(QStringLiteral("Font.Size"), 10);
    } else {
        // A negative height is the character height in pixels at 96 dpi, rounded to whole points as
        // the writer did (-13 is 10 pt); a positive one includes the internal leading (about 1/5).
        const double h = number(QStringLiteral("Font.Height"), -13);
        points = qMax(1, qRound(h < 0 ? -h * 72.0 / 96.0 : h * 0.8 * 72.0 / 96.0));
    }
    if (points <= 0 || points > 1000)
        points = 10;
    f.setPointSizeF(points);
    const int style = int(number(QStringLiteral("Font.Style"), 0));
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    return f;
}

QColor ReportElement::fontColor() const
{
    return colorFromTColor(attribute(QStringLiteral("Font.Color"), QStringLiteral("0")), Qt::black);
}

QImage ReportElement::picture() const
{
    return decodePictureData(attribute(QStringLiteral("Picture.PropData")));
}

void ReportElement::setPicture(const QImage &image)
{
    if (!m_node)
        return;
    if (image.isNull())
        m_node->removeAttribute(QStringLiteral("Picture.PropData"));
    else
        m_node->setAttribute(QStringLiteral("Picture.PropData"), encodePictureData(image));
}

QSizeF ReportElement::paperSizeMm() const
{
    double w = number(QStringLiteral("PaperWidth"), 210);
    double h = number(QStringLiteral("PaperHeight"), 297);
    if (w <= 0 || w > 5000)
        w = 210;
    if (h <= 0 || h > 5000)
        h = 297;
    if (landscape() && w < h)
        std::swap(w, h);
    return {w, h};
}

bool ReportElement::landscape() const
{
    return attribute(QStringLiteral("Orientation")) == QLatin1String("poLandscape");
}

QImage ReportElement::backPicture() const
{
    return decodePictureData(attribute(QStringLiteral("BackPicture.PropData")));
}

void ReportElement::setBackPicture(const QImage &image)
{
    if (!m_node)
        return;
    if (image.isNull())
        m_node->removeAttribute(QStringLiteral("BackPicture.PropData"));
    else
        m_node->setAttribute(QStringLiteral("BackPicture.PropData"), encodePictureData(image));
}

// ---------------------------------------------------------------------------------------------
// ReportTemplate

ReportTemplate::ReportTemplate() = default;
ReportTemplate::ReportTemplate(const ReportTemplate &other)
    : m_document(other.m_document ? other.m_document->clone() : nullptr)
{
}
ReportTemplate &ReportTemplate::operator=(const ReportTemplate &other)
{
    if (this != &other)
        m_document = other.m_document ? other.m_document->clone() : nullptr;
    return *this;
}
ReportTemplate::ReportTemplate(ReportTemplate &&) noexcept = default;
ReportTemplate &ReportTemplate::operator=(ReportTemplate &&) noexcept = default;
ReportTemplate::~ReportTemplate() = default;

ReportTemplate ReportTemplate::createDefault()
{
    ReportTemplate t;
    t.m_document = std::make_unique<ReportNode>(ReportNode::Kind::Element, QString());
    ReportNode *report = t.m_document->appendElement(QStringLiteral("TfrxReport"));
    report->setAttribute(QStringLiteral("Version"), QStringLiteral("4.0"));
    report->setAttribute(QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript"));
    ReportNode *data = report->appendElement(QStringLiteral("TfrxDataPage"));
    data->setAttribute(kName, QStringLiteral("Data"));
    data->setAttribute(QStringLiteral("Height"), QStringLiteral("1000"));
    data->setAttribute(QStringLiteral("Width"), QStringLiteral("1000"));
    ReportNode *page = report->appendElement(QStringLiteral("TfrxReportPage"));
    const std::pair<const char *, const char *> pageProps[] = {
        {"Name", "Page1"},          {"PaperWidth", "210"},     {"PaperHeight", "297"},
        {"PaperSize", "9"},         {"Orientation", "poPortrait"}, {"LeftMargin", "10"},
        {"RightMargin", "10"},      {"TopMargin", "10"},       {"BottomMargin", "10"},
        {"Font.Name", "宋体"},      {"Font.Height", "-13"},    {"Font.Style", "0"},
        {"Font.Charset", "134"},    {"Font.Color", "0"},
    };
    for (const auto &p : pageProps)
        page->setAttribute(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
    return t;
}

bool ReportTemplate::load(const QString &path, QString *error)
{
    clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > MaxFileSize) {
        if (error)
            *error = QStringLiteral("%1: file is larger than %2 bytes").arg(path).arg(MaxFileSize);
        return false;
    }
    const QByteArray data = f.read(MaxFileSize + 1);
    return loadFromData(data, error);
}

bool ReportTemplate::loadFromData(const QByteArray &data, QString *error)
{
    clear();
    QString why;
    auto doc = ReportXml::parse(data, &why, MaxFileSize);
    if (doc) {
        const auto roots = doc->elements();
        if (roots.size() != 1 || roots.first()->name() != QLatin1String("TfrxReport"))
            why = QStringLiteral("the root element is not TfrxReport");
        else
            m_document = std::move(doc);
    }
    if (!m_document && error)
        *error = why;
    return m_document != nullptr;
}

bool ReportTemplate::save(const QString &path, QString *error) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    f.write(toData());
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

QByteArray ReportTemplate::toData() const
{
    return m_document ? ReportXml::write(*m_document) : QByteArray();
}

bool ReportTemplate::isNull() const
{
    return !m_document;
}

void ReportTemplate::clear()
{
    m_document.reset();
}

ReportElement ReportTemplate::report() const
{
    if (!m_document)
        return {};
    const auto roots = m_document->elements();
    return roots.isEmpty() ? ReportElement() : ReportElement(roots.first());
}

ReportElement ReportTemplate::dataPage() const
{
    for (const ReportElement &e : report().children())
        if (e.kind() == ReportElementKind::DataPage)
            return e;
    return {};
}

QList<ReportElement> ReportTemplate::reportPages() const
{
    QList<ReportElement> out;
    for (const ReportElement &e : report().children())
        if (e.kind() == ReportElementKind::Page)
            out.append(e);
    return out;
}

ReportElement ReportTemplate::firstReportPage() const
{
    const auto pages = reportPages();
    return pages.isEmpty() ? ReportElement() : pages.first();
}

QList<ReportElement> ReportTemplate::allObjects() const
{
    QList<ReportElement> out;
    for (const ReportElement &page : reportPages())
        for (const ReportElement &e : page.descendants())
            if (e.isBand() || e.isObject())
                out.append(e);
    return out;
}

ReportElement ReportTemplate::findObject(const QString &name) const
{
    if (name.isEmpty())
        return {};
    for (const ReportElement &e : allObjects())
        if (e.name() == name)
            return e;
    return {};
}

ReportElement ReportTemplate::findBand(const QString &name) const
{
    if (name.isEmpty())
        return {};
    for (const ReportElement &e : allObjects())
        if (e.isBand() && e.name() == name)
            return e;
    return {};
}

QImage ReportTemplate::backPicture() const
{
    return firstReportPage().backPicture();
}

void ReportTemplate::moveTextObjects(int dxUnits, int dyUnits)
{
    for (ReportElement e : firstReportPage().descendants())
        if (e.kind() == ReportElementKind::Text)
            e.moveBy(dxUnits, dyUnits);
}

int ReportTemplate::mmToUnitsCeil(double mm)
{
    // The small tolerance keeps a product that should be whole (0 mm, exact multiples) from being
    // pushed up by floating-point noise.
    return int(std::ceil(mm * ReportUnitsPerMm - 1e-9));
}

QList<std::pair<QString, QString>> ReportTemplate::datasetNames() const
{
    QList<std::pair<QString, QString>> out;
    for (const ReportElement &e : report().children()) {
        if (e.className() != QLatin1String("Datasets"))
            continue;
        for (const ReportElement &item : e.children())
            out.append({item.attribute(QStringLiteral("DataSet")),
                        item.attribute(QStringLiteral("DataSetName"))});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

QString substituteFontFamily(const QString &family)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("新宋体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("simsun"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("nsimsun"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("仿宋"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("仿宋_gb2312"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("楷体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("楷体_gb2312"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("simhei"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("microsoft yahei"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("幼圆"), QStringLiteral("Noto Sans CJK SC")},
    };
    return map.value(family.trimmed().toLower(), family);
}

QImage decodePictureData(const QString &hex)
{
    if (hex.isEmpty())
        return {};
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    int start = 0;
    // A leading class name: one length byte, then that many letters starting with 'T'.
    if (bytes.size() > 2) {
        const int len = quint8(bytes[0]);
        if (len > 0 && len < 64 && len + 1 < bytes.size() && bytes[1] == 'T')
            start = len + 1;
    }
    static const QByteArray magics[] = {QByteArray("\x89PNG", 4), QByteArray("\xFF\xD8\xFF", 3),
                                        QByteArray("GIF8"), QByteArray("BM")};
    // The stream may carry a length word before the image itself.
    for (int off = start; off <= start + 8 && off < bytes.size(); ++off) {
        for (const QByteArray &m : magics) {
            if (bytes.mid(off, m.size()) == m) {
                QImage img;
                if (img.loadFromData(bytes.mid(off)))
                    return img;
            }
        }
    }
    return {};
}

QString encodePictureData(const QImage &image)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    const QByteArray cls("TPngImage");
    QByteArray all;
    all.append(char(cls.size()));
    all.append(cls);
    all.append(png);
    return QString::fromLatin1(all.toHex().toUpper());
}

QColor colorFromTColor(const QString &value, const QColor &fallback)
{
    bool ok = false;
    const QString v = value.trimmed();
    qint64 n = v.startsWith(QLatin1Char('$')) ? v.mid(1).toLongLong(&ok, 16) : v.toLongLong(&ok, 10);
    if (!ok) {
        static const QHash<QString, QColor> named = {
            {QStringLiteral("clBlack"), Qt::black},   {QStringLiteral("clWhite"), Qt::white},
            {QStringLiteral("clRed"), Qt::red},       {QStringLiteral("clBlue"), Qt::blue},
            {QStringLiteral("clGreen"), QColor(0, 128, 0)}, {QStringLiteral("clGray"), Qt::gray},
            {QStringLiteral("clNone"), QColor()},     {QStringLiteral("clWindow"), Qt::white},
            {QStringLiteral("clWindowText"), Qt::black}, {QStringLiteral("clBtnFace"), QColor(240, 240, 240)},
        };
        return named.value(v, fallback);
    }
    if (n == 0x1FFFFFFF) // clNone
        return {};
    if (n < 0 || n > 0xFFFFFF) {
        // System colours: window-ish ones are white, text ones black.
        const int idx = int(n & 0xFF);
        if (idx == 5)
            return QColor(Qt::white);
        return idx == 15 ? QColor(240, 240, 240) : QColor(Qt::black);
    }
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}
