/*
 * Shows every attribute of one report element as rows of a two-column table and turns edits into
 * document changes. refresh picks the element (the single selected one, the page when nothing is
 * selected, none when several are selected). rowsOf sorts its attributes into raw, millimetre,
 * font and colour rows, and fillRow builds each row's items and buttons once and afterwards only
 * updates their texts. Typed values reach edited through itemChanged, and the font and colour
 * buttons call chooseFont, chooseColor and clearColor, each of which asks the document for one
 * change. m_filling keeps refresh's own writes from counting as edits, and m_editing defers a
 * rebuild of the rows while an item is still reporting its edit.
 */
#include "report/designer/DesignerPropertyTable.h"

#include "report/PlainText.h"
#include "report/designer/DesignerContext.h"
#include "report/designer/DesignerDocument.h"
#include "report/designer/DesignerEdits.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kCaption = QStringLiteral("属性");
// clearColor writes it, and storedColor reads it in place of an absent attribute.
const QString kTransparent = QStringLiteral("536870911"); // clNone

bool isFontAttribute(const QString &name)
{
    // These four collapse into the single font row; Font.Color is not among them and gets a colour
    // row of its own.
    return name == QLatin1String("Font.Name") || name == QLatin1String("Font.Height")
           || name == QLatin1String("Font.Size") || name == QLatin1String("Font.Style");
}

bool isColorAttribute(const QString &name)
{
    return name.endsWith(QLatin1String("Color"));
}

// Fills may be taken away; a text or a frame line always has a colour.
bool mayBeTransparent(const QString &name)
{
    // For example, "Color" and "Fill.Color" get a "无" button, while "Font.Color" and "Frame.Color"
    // do not.
    return name == QLatin1String("Color") || name.startsWith(QLatin1String("Fill."));
}

bool isMillimetres(const QString &name)
{
    // These are the same four attributes that the geometry panel edits.
    return name == DesignerAttribute::Left || name == DesignerAttribute::Top || name == DesignerAttribute::Width
           || name == DesignerAttribute::Height;
}

QString label(const QString &attribute)
{
    // The label is the name followed by its gloss, e.g. "Frame.Color" gives "Frame.Color 边框颜色",
    // and an attribute without a gloss shows its bare name. chooseColor takes the last
    // space-separated word as its title.
    static const QHash<QString, QString> glosses = {
        {QStringLiteral("Left"), QStringLiteral("左 (毫米)")},
        {QStringLiteral("Top"), QStringLiteral("上 (毫米)")},
        {QStringLiteral("Width"), QStringLiteral("宽 (毫米)")},
        {QStringLiteral("Height"), QStringLiteral("高 (毫米)")},
        {QStringLiteral("Color"), QStringLiteral("填充色")},
        {QStringLiteral("Font.Color"), QStringLiteral("文字颜色")},
        {QStringLiteral("Frame.Color"), QStringLiteral("边框颜色")},
    };
    if (attribute == DesignerPropertyTable::FontRow)
        return QStringLiteral("字体");
    const QString gloss = glosses.value(attribute);
    return gloss.isEmpty() ? attribute : attribute + QLatin1Char(' ') + gloss;
}

QColor storedColor(const ReportElement &e, const QString &attribute)
{
    // An absent attribute is read as kTransparent.
    return colorFromTColor(e.attribute(attribute, kTransparent), QColor());
}

QPixmap swatch(const QColor &color)
{
    QPixmap p(14, 14);
    // An invalid colour leaves the swatch transparent, so its icon shows nothing.
    p.fill(color.isValid() ? color : QColor(Qt::transparent));
    return p;
}

} // namespace

DesignerPropertyTable::DesignerPropertyTable(DesignerDocument *document, DesignerPrompts *prompts, QWidget *parent)
    : QWidget(parent), m_document(document), m_prompts(prompts), m_table(new QTableWidget(0, 2, this))
{
    setObjectName(QStringLiteral("propertyTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    connect(m_table, &QTableWidget::itemChanged, this, &DesignerPropertyTable::edited);
    connect(document, &DesignerDocument::selectionChanged, this, &DesignerPropertyTable::refresh);
    connect(document, &DesignerDocument::changed, this, &DesignerPropertyTable::refresh);
    connect(document, &DesignerDocument::pageChanged, this, &DesignerPropertyTable::refresh);
    refresh();
}

DesignerPrompts &DesignerPropertyTable::prompts() const
{
    // A null m_prompts falls back to DesignerPrompts::dialogs().
    return m_prompts ? *m_prompts : DesignerPrompts::dialogs();
}

QList<DesignerPropertyTable::Row> DesignerPropertyTable::rowsOf(const ReportElement &element) const
{
    QList<Row> rows;
    // A null element, as with several selected, gives no rows.
    if (!element)
        return rows;
    bool font = false;
    // Rows follow the node's attribute order, e.g. Name, Font.Name, Left, Font.Size give a raw
    // Name row, one font row, then a millimetre Left row.
    for (const auto &[name, value] : element.node()->attributes()) {
        if (isFontAttribute(name)) {
            // The font's attributes as one row, where the first of them stands.
            if (!font)
                rows.append({RowKind::Font, FontRow});
            font = true;
        } else if (isColorAttribute(name)) {
            rows.append({RowKind::Color, name});
        } else if (isMillimetres(name)) {
            rows.append({RowKind::Millimetres, name});
        } else {
            rows.append({RowKind::Raw, name});
        }
    }
    // Texts and barcodes always have a font to choose, even one taken from their band.
    if (!font && (element.kind() == ReportElementKind::Text || element.kind() == ReportElementKind::Barcode))
        rows.append({RowKind::Font, FontRow});
    return rows;
}

QString DesignerPropertyTable::valueText(const Row &row) const
{
    switch (row.kind) {
    case RowKind::Raw:
        return m_element.attribute(row.attribute);
    case RowKind::Millimetres:
        return DesignerUnits::mmText(m_element.number(row.attribute));
    case RowKind::Font: {
        // Style bits are tested in the order bold, italic, underline, strike-out, so an italic,
        // underlined 9-point face reads "<name> 9 pt 斜体 下划线".
        const int style = m_element.fontStyle();
        QStringList parts{m_element.fontAttribute(QStringLiteral("Font.Name")),
                          QString::number(DesignerEdits::fontPoints(m_element)) + QStringLiteral(" pt")};
        const std::pair<int, const char *> styles[] = {{DesignerEdits::Bold, "粗体"},
                                                       {DesignerEdits::Italic, "斜体"},
                                                       {DesignerEdits::Underline, "下划线"},
                                                       {DesignerEdits::StrikeOut, "删除线"}};
        for (const auto &[bit, name] : styles)
            if (style & bit)
                parts.append(QString::fromUtf8(name));
        return parts.join(QLatin1Char(' '));
    }
    case RowKind::Color: {
        const QColor c = storedColor(m_element, row.attribute);
        // A valid colour shows as #rrggbb, and anything else as "无".
        return c.isValid() ? c.name() : QStringLiteral("无");
    }
    }
    return {};
}

int DesignerPropertyTable::rowOf(const QString &attribute) const
{
    // Returns the first row whose attribute matches; FontRow finds the font row.
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rows[i].attribute == attribute)
            return i;
    return -1;
}

void DesignerPropertyTable::fillRow(int index, const Row &row)
{
    const QString text = valueText(row);
    QTableWidgetItem *value = m_table->item(index, 1);
    // A missing value item means setRowCount just created the row, so its items and widgets are
    // built here; later calls only update texts.
    if (!value) {
        auto *name = new QTableWidgetItem(label(row.attribute));
        // The name item is read-only and keeps the attribute under Qt::UserRole.
        name->setData(Qt::UserRole, row.attribute);
        name->setToolTip(plainToolTip(row.attribute));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_table->setItem(index, 0, name);
        value = new QTableWidgetItem;
        if (row.kind == RowKind::Font || row.kind == RowKind::Color)
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable); // its button edits it
        m_table->setItem(index, 1, value);
        if (row.kind == RowKind::Font) {
            // The button covers the cell and carries the font text.
            auto *button = new QPushButton(m_table);
            button->setObjectName(QStringLiteral("fontButton"));
            connect(button, &QPushButton::clicked, this, &DesignerPropertyTable::chooseFont);
            m_table->setCellWidget(index, 1, button);
        } else if (row.kind == RowKind::Color) {
            auto *cell = new QWidget(m_table);
            auto *layout = new QHBoxLayout(cell);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto *button = new QPushButton(cell);
            button->setObjectName(QStringLiteral("color:") + row.attribute);
            // Copied for the lambdas, which outlive the row argument.
            const QString attribute = row.attribute;
            connect(button, &QPushButton::clicked, this, [this, attribute] { chooseColor(attribute); });
            layout->addWidget(button, 1);
            if (mayBeTransparent(attribute)) {
                auto *none = new QToolButton(cell);
                none->setObjectName(QStringLiteral("noColor:") + attribute);
                none->setText(QStringLiteral("无"));
                none->setToolTip(QStringLiteral("不填充"));
                connect(none, &QToolButton::clicked, this, [this, attribute] { clearColor(attribute); });
                layout->addWidget(none);
            }
            m_table->setCellWidget(index, 1, cell);
        }
    }
    // A value can be longer than its column; template values are shown as they stand.
    value->setToolTip(plainToolTip(row.kind == RowKind::Raw ? text : m_element.attribute(row.attribute)));
    if (row.kind == RowKind::Font) {
        // The font row's cell widget is the QPushButton made above.
        static_cast<QPushButton *>(m_table->cellWidget(index, 1))->setText(text);
        m_table->cellWidget(index, 1)->setToolTip(plainToolTip(text));
    } else if (row.kind == RowKind::Color) {
        // The "无" button is a QToolButton, not a QPushButton, so findChild returns the colour
        // button.
        auto *button = m_table->cellWidget(index, 1)->findChild<QPushButton *>();
        button->setText(text);
        button->setIcon(QIcon(swatch(storedColor(m_element, row.attribute))));
    } else if (value->text() != text) {
        value->setText(text);
    }
}

void DesignerPropertyTable::refresh()
{
    const QList<ReportElement> selection = m_document->selection();
    // One selected element is shown itself; an empty selection shows the page, and several
    // selected show nothing.
    const ReportElement element =
        selection.size() == 1 ? selection.first() : selection.isEmpty() ? m_document->page() : ReportElement();
    const ReportElement shown = m_element;
    m_element = element;
    const QList<Row> rows = rowsOf(element);
    // Rows count as the same only for the same element, with the same kinds and attributes in the
    // same order.
    bool sameRows = element == shown && rows.size() == m_rows.size();
    for (int i = 0; sameRows && i < int(rows.size()); ++i)
        sameRows = rows[i].kind == m_rows[i].kind && rows[i].attribute == m_rows[i].attribute;
    // fillRow's setText calls raise itemChanged, and m_filling makes edited ignore them.
    m_filling = true;
    if (sameRows) {
        // Texts only: the items stay, which matters while one of them reports its own edit.
        for (int i = 0; i < int(rows.size()); ++i)
            fillRow(i, rows[i]);
    } else if (m_editing) {
        // Rows come and go only once the edited item has finished reporting.
        m_element = shown;
        QMetaObject::invokeMethod(this, &DesignerPropertyTable::refresh, Qt::QueuedConnection);
    } else {
        m_rows = rows;
        // Clearing first deletes every item and cell widget, so fillRow builds each row anew.
        m_table->setRowCount(0);
        m_table->setRowCount(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i)
            fillRow(i, rows[i]);
        // Every attribute's name whole.
        m_table->resizeColumnToContents(0);
    }
    m_filling = false;
}

void DesignerPropertyTable::edited(QTableWidgetItem *item)
{
    // Ignores refresh's own writes, the name column and rows past m_rows.
    if (m_filling || !m_element || item->column() != 1 || item->row() >= int(m_rows.size()))
        return;
    const Row row = m_rows[item->row()];
    const QString value = item->text();
    // While this is true, a refresh triggered by the document calls below queues any change of
    // rows instead of deleting this item.
    m_editing = true;
    bool done = false;
    QString refusal;
    // Name is matched by attribute before kind, so it goes through rename rather than a raw
    // attribute change.
    if (row.attribute == DesignerAttribute::Name) {
        done = m_document->rename(m_element, value, &refusal);
    } else if (row.kind == RowKind::Millimetres) {
        double mm = 0;
        const bool size = row.attribute == DesignerAttribute::Width || row.attribute == DesignerAttribute::Height;
        // Negative Width and Height are refused, while Left and Top may be negative. Text that
        // does not parse, e.g. "abc", gets a refusal.
        if (DesignerUnits::parseMm(value, &mm) && !(size && mm < 0))
            done = m_document->setFieldMm({m_element}, row.attribute, mm);
        else
            refusal = QStringLiteral("“%1”不是有效的毫米数").arg(value);
    } else if (row.kind == RowKind::Raw) {
        // An emptied value is passed as nullopt to remove the attribute.
        std::optional<QString> v;
        if (!value.isEmpty())
            v = value;
        done = m_document->changeAttributes({{m_element, row.attribute, v}}, QStringLiteral("设置%1").arg(row.attribute));
    }
    // A refused or empty edit shows the stored value again.
    if (!done)
        refresh();
    m_editing = false;
    // The refusal is shown only after the stored value is restored and m_editing is cleared.
    if (!refusal.isEmpty())
        prompts().notice(this, refusal, kCaption);
}

bool DesignerPropertyTable::chooseFont()
{
    if (!m_element)
        return false;
    QFont initial = m_element.font();
    // The chooser starts at the size fontPoints gives, not at the QFont's own size.
    initial.setPointSizeF(DesignerEdits::fontPoints(m_element));
    // The chooser lists installed faces only: offer the face the name prints with (Arial may be
    // Liberation Sans here), so that it starts on the font as it is.
    const QFontInfo shown(initial);
    const QString face = shown.family();
    initial.setFamily(face);
    // Named, or the chooser may start on the face's first style (Regular for a bold text).
    initial.setStyleName(shown.styleName());
    const std::optional<QFont> chosen = prompts().chooseFont(this, initial, QStringLiteral("字体"));
    if (!chosen)
        return false;
    DesignerEdits::TextStyle style;
    // The template keeps its own font name (宋体) unless another face was chosen.
    if (chosen->family() != face)
        style.family = chosen->family();
    // The chooser knows whole points only: 8.5 pt starts on 9, and 9 coming back is no choice.
    const double size = chosen->pointSizeF();
    // For example, with a stored 10.4 pt, a returned 10 matches round(10.4) and is dropped, while
    // 11 is written. A non-positive size is ignored.
    if (size > 0 && std::abs(size - initial.pointSizeF()) > 0.01 && std::abs(size - std::round(initial.pointSizeF())) > 0.01)
        style.points = size;
    const int stored = m_element.fontStyle();
    const int bits = (chosen->bold() ? DesignerEdits::Bold : 0) | (chosen->italic() ? DesignerEdits::Italic : 0)
                     | (chosen->underline() ? DesignerEdits::Underline : 0)
                     | (chosen->strikeOut() ? DesignerEdits::StrikeOut : 0);
    // The stored style is masked with 15 before comparing, and fontStyle is set only when the
    // chosen bits differ.
    if (bits != (stored & 15))
        style.fontStyle = bits;
    // Only the parts set above are filled in style; the change is one document step named 设置字体,
    // and its result is returned.
    return m_document->changeAttributes(DesignerEdits::styleChanges(m_element, style), QStringLiteral("设置字体"));
}

bool DesignerPropertyTable::chooseColor(const QString &attribute)
{
    if (!m_element)
        return false;
    // The chooser starts on the stored colour. Its title is the label's last word, e.g.
    // "Frame.Color" gives "边框颜色", and an unglossed attribute gives its own name.
    const QColor chosen = prompts().chooseColor(this, storedColor(m_element, attribute), label(attribute).section(QLatin1Char(' '), -1));
    // An invalid colour is taken as no choice.
    if (!chosen.isValid())
        return false;
    if (attribute == QLatin1String("Font.Color") || attribute == QLatin1String("Color")) {
        // As the text editor writes them (a font colour also stops taking the band's font).
        DesignerEdits::TextStyle style;
        (attribute == QLatin1String("Color") ? style.fill : style.color) = chosen;
        return m_document->changeAttributes(DesignerEdits::styleChanges(m_element, style), QStringLiteral("设置颜色"));
    }
    // Other colour attributes are written directly as tColor text.
    return m_document->changeAttributes({{m_element, attribute, DesignerEdits::tColor(chosen)}},
                                        QStringLiteral("设置颜色"));
}

bool DesignerPropertyTable::clearColor(const QString &attribute)
{
    // Reached only from the "无" button, which fillRow creates only for attributes that
    // mayBeTransparent accepts.
    return m_element
           && m_document->changeAttributes({{m_element, attribute, kTransparent}}, QStringLiteral("设置颜色"));
}
