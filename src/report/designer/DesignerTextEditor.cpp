/*
 * Builds a dialog that edits one report text object's content and format, and writes back only
 * what the operator altered. The constructor reads the object's current format into m_initial and
 * fills every widget from it. The field tree, built by designerFieldTree, feeds expressions into
 * the text box through insertPicked. On OK, apply compares the widgets with m_initial through
 * changedStyle, and the text box with the object's editor text, then pushes whichever edits remain
 * onto the document's undo stack.
 */
#include "report/designer/DesignerTextEditor.h"

#include "report/designer/DesignerDocument.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace DesignerEdits;

namespace {

// Each pair holds a stored alignment code and its shown label. The code goes into the combo item's
// user data, so changedStyle reads back the code and not the label.
const QList<std::pair<QString, QString>> kHAligns = {{QStringLiteral("haLeft"), QStringLiteral("左")},
                                                     {QStringLiteral("haCenter"), QStringLiteral("居中")},
                                                     {QStringLiteral("haRight"), QStringLiteral("右")},
                                                     {QStringLiteral("haBlock"), QStringLiteral("两端")}};
const QList<std::pair<QString, QString>> kVAligns = {{QStringLiteral("vaTop"), QStringLiteral("上")},
                                                     {QStringLiteral("vaCenter"), QStringLiteral("居中")},
                                                     {QStringLiteral("vaBottom"), QStringLiteral("下")}};

// Selects the entry whose data equals current. An unknown code makes findData return -1, which
// falls back to the first entry. For example, an unrecognised HAlign shows as haLeft, and
// changedStyle then reports haLeft as a change.
QComboBox *alignBox(const QList<std::pair<QString, QString>> &values, const QString &current, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const auto &[code, label] : values)
        box->addItem(label, code);
    box->setCurrentIndex(std::max(0, box->findData(current)));
    return box;
}

} // namespace

// Group rows are enabled but not selectable and carry no UserRole data, so insertPicked ignores
// them. Leaf rows hold the expression to insert. Dataset groups come first, then the context's
// variables, then the built-ins; the last two both use variableExpression.
QTreeWidget *designerFieldTree(const DesignerContext &context, QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("fieldTree"));
    tree->setHeaderLabel(QStringLiteral("字段"));
    auto addGroup = [tree](const QString &title) {
        auto *group = new QTreeWidgetItem(tree, {title});
        group->setFlags(Qt::ItemIsEnabled);
        return group;
    };
    // One group per dataset, with one child per field. The dataset name and the field name
    // together form the inserted expression.
    for (const DesignerDataset &d : context.datasets) {
        QTreeWidgetItem *group = addGroup(d.name);
        for (const QString &f : d.fields)
            (new QTreeWidgetItem(group, {f}))->setData(0, Qt::UserRole, fieldExpression(d.name, f));
    }
    QTreeWidgetItem *variables = addGroup(QStringLiteral("变量"));
    for (const QString &v : context.variables)
        (new QTreeWidgetItem(variables, {v}))->setData(0, Qt::UserRole, variableExpression(v));
    QTreeWidgetItem *system = addGroup(QStringLiteral("系统"));
    for (const QString &v : builtIns())
        (new QTreeWidgetItem(system, {v}))->setData(0, Qt::UserRole, variableExpression(v));
    tree->expandAll();
    return tree;
}

// Every child widget is created here with this as parent, so the dialog owns and deletes them; the
// layout code further down only places them.
DesignerTextEditor::DesignerTextEditor(DesignerDocument *document, const DesignerContext &context,
                                       const ReportElement &object, QWidget *parent)
    : QDialog(parent),
      m_document(document),
      m_context(context),
      m_object(object),
      m_text(new QPlainTextEdit(this)),
      m_fields(designerFieldTree(context, this)),
      m_family(new QComboBox(this)),
      m_size(new QDoubleSpinBox(this)),
      m_bold(new QCheckBox(QStringLiteral("粗体"), this)),
      m_italic(new QCheckBox(QStringLiteral("斜体"), this)),
      m_underline(new QCheckBox(QStringLiteral("下划线"), this)),
      m_color(new QPushButton(this)),
      m_fill(new QPushButton(this)),
      m_wrap(new QCheckBox(QStringLiteral("自动换行"), this)),
      m_frameWidth(new QDoubleSpinBox(this))
{
    setObjectName(QStringLiteral("memoEditor"));
    setWindowTitle(QStringLiteral("文本 - %1").arg(object.name()));
    resize(760, 520);

    m_text->setObjectName(QStringLiteral("textEdit"));
    // The text box shows editorText's form of the object, the same form apply compares against to
    // decide whether the text changed.
    m_text->setPlainText(editorText(object));

    // insertPicked reads the tree's current item, so a double click and the button act on the same
    // row.
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this] { insertPicked(); });
    auto *insert = new QPushButton(QStringLiteral("插入字段"), this);
    insert->setObjectName(QStringLiteral("insertFieldButton"));
    connect(insert, &QPushButton::clicked, this, &DesignerTextEditor::insertPicked);

    // The format as opened; changedStyle() compares against it.
    const int style = object.fontStyle();
    // Every field of m_initial is set here, which is why changedStyle can dereference them without
    // checks.
    m_initial.family = object.fontAttribute(QStringLiteral("Font.Name"));
    m_initial.points = fontPoints(object);
    // Only the three bits the editor shows are kept, so a strike-out on the object never counts as
    // a change.
    m_initial.fontStyle = style & (Bold | Italic | Underline);
    m_initial.color = object.fontColor();
    m_initial.hAlign = object.attribute(QStringLiteral("HAlign"), QStringLiteral("haLeft"));
    m_initial.vAlign = object.attribute(QStringLiteral("VAlign"), QStringLiteral("vaTop"));
    m_initial.wordWrap = object.flag(QStringLiteral("WordWrap"), true);
    // Frame.Typ is read as an integer bounded to 0..15, the four side bits combined.
    m_initial.frameLines = object.integer(QStringLiteral("Frame.Typ"), 0, 0, 15);
    m_initial.frameWidth = object.number(QStringLiteral("Frame.Width"), 1);
    // An invalid QColor stands for no fill: setColor shows it as 无, and the no-fill button
    // restores it.
    m_initial.fill = colorFromTColor(object.attribute(QStringLiteral("Color"), QStringLiteral("536870911")), QColor());

    m_family->setObjectName(QStringLiteral("fontBox"));
    // Template font names are Windows names (宋体, 黑体) that this system may not have under that
    // name, so the box takes any typed name and offers the installed ones.
    m_family->setEditable(true);
    m_family->addItems({QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体"), QStringLiteral("微软雅黑")});
    m_family->addItems(QFontDatabase::families());
    // On an editable box, setCurrentText shows the name even when it is not among the items.
    m_family->setCurrentText(*m_initial.family);
    m_size->setObjectName(QStringLiteral("sizeBox"));
    m_size->setRange(1, 400);
    m_size->setDecimals(1);
    m_size->setSingleStep(0.5);
    m_size->setSuffix(QStringLiteral(" pt"));
    // setRange must come before setValue, because QDoubleSpinBox clamps to its range, which
    // defaults to 0..99.99. Without it, a 120 pt font would open as 99.99.
    m_size->setValue(*m_initial.points);
    m_bold->setObjectName(QStringLiteral("boldBox"));
    m_italic->setObjectName(QStringLiteral("italicBox"));
    m_underline->setObjectName(QStringLiteral("underlineBox"));
    m_bold->setChecked(style & Bold);
    m_italic->setChecked(style & Italic);
    m_underline->setChecked(style & Underline);
    m_color->setObjectName(QStringLiteral("colorButton"));
    m_fill->setObjectName(QStringLiteral("fillButton"));
    // The chosen colours live in these members and not in the buttons, which only display a name;
    // changedStyle compares these values.
    m_colorValue = *m_initial.color;
    m_fillValue = *m_initial.fill;
    setColor(m_color, m_colorValue);
    setColor(m_fill, m_fillValue);
    connect(m_color, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_colorValue, this, QStringLiteral("文字颜色"));
        // A cancelled colour dialog returns an invalid colour, which leaves the current one in
        // place.
        if (c.isValid())
            setColor(m_color, m_colorValue = c);
    });
    connect(m_fill, &QPushButton::clicked, this, [this] {
        // A fill of none has no start colour to offer, so the dialog starts on white.
        const QColor c = QColorDialog::getColor(m_fillValue.isValid() ? m_fillValue : QColor(Qt::white), this,
                                                QStringLiteral("填充颜色"));
        if (c.isValid())
            setColor(m_fill, m_fillValue = c);
    });
    auto *noFill = new QPushButton(QStringLiteral("无填充"), this);
    // Resetting to an invalid QColor is how no fill is chosen; changedStyle reports it only if the
    // object had a fill.
    connect(noFill, &QPushButton::clicked, this, [this] { setColor(m_fill, m_fillValue = QColor()); });
    m_hAlign = alignBox(kHAligns, *m_initial.hAlign, this);
    m_vAlign = alignBox(kVAligns, *m_initial.vAlign, this);
    m_hAlign->setObjectName(QStringLiteral("hAlignBox"));
    m_vAlign->setObjectName(QStringLiteral("vAlignBox"));
    m_wrap->setObjectName(QStringLiteral("wordWrapBox"));
    m_wrap->setChecked(*m_initial.wordWrap);
    // Label and bit of each frame side. The order must match bits[] in changedStyle, because
    // m_frame[i] is read back by index.
    const std::pair<const char *, int> frames[] = {{"左", FrameLeft}, {"右", FrameRight}, {"上", FrameTop}, {"下", FrameBottom}};
    auto *frameRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_frame[i] = new QCheckBox(QString::fromUtf8(frames[i].first), this);
        m_frame[i]->setObjectName(QStringLiteral("frameBox%1").arg(i));
        m_frame[i]->setChecked(*m_initial.frameLines & frames[i].second);
        frameRow->addWidget(m_frame[i]);
    }
    m_frameWidth->setObjectName(QStringLiteral("frameWidthBox"));
    m_frameWidth->setRange(0.1, 50);
    m_frameWidth->setDecimals(1);
    // The value is clamped to 0.1..50, so a stored width of 0 opens as 0.1. Confirming the dialog
    // then counts that as a changed width.
    m_frameWidth->setValue(*m_initial.frameWidth);
    frameRow->addWidget(m_frameWidth);

    auto *styleRow = new QHBoxLayout;
    styleRow->addWidget(m_bold);
    styleRow->addWidget(m_italic);
    styleRow->addWidget(m_underline);
    styleRow->addWidget(m_wrap);
    auto *colors = new QHBoxLayout;
    colors->addWidget(m_color);
    colors->addWidget(m_fill);
    colors->addWidget(noFill);
    auto *format = new QFormLayout;
    format->addRow(QStringLiteral("字体"), m_family);
    format->addRow(QStringLiteral("字号"), m_size);
    format->addRow(styleRow);
    format->addRow(QStringLiteral("颜色/填充"), colors);
    format->addRow(QStringLiteral("水平对齐"), m_hAlign);
    format->addRow(QStringLiteral("垂直对齐"), m_vAlign);
    format->addRow(QStringLiteral("边框"), frameRow);

    auto *side = new QVBoxLayout;
    side->addWidget(m_fields, 1);
    side->addWidget(insert);
    auto *top = new QHBoxLayout;
    top->addWidget(m_text, 2);
    top->addLayout(side, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(format);
    layout->addWidget(buttons);
}

void DesignerTextEditor::setColor(QPushButton *button, const QColor &color)
{
    // A valid colour shows its #rrggbb name on its own background. An invalid one shows 无 with the
    // default button look.
    button->setText(color.isValid() ? color.name() : QStringLiteral("无"));
    button->setStyleSheet(color.isValid() ? QStringLiteral("background:%1").arg(color.name()) : QString());
}

void DesignerTextEditor::insertPicked()
{
    const QTreeWidgetItem *item = m_fields->currentItem();
    // A missing current item or a group row yields an empty expression, so nothing is inserted.
    const QString expression = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (expression.isEmpty())
        return;
    m_text->insertPlainText(expression);
    // Focus returns to the text, so typing continues right after the inserted expression.
    m_text->setFocus();
}

TextStyle DesignerTextEditor::changedStyle() const
{
    TextStyle s;
    // Assigns now to out only when it differs from the initial value. Every field left unset in
    // the returned TextStyle means "keep the object's value".
    auto changed = [](auto &out, const auto &initial, const auto &now) {
        if (initial != now)
            out = now;
    };
    // The typed family is trimmed before comparing, so stray spaces around a typed name do not
    // count as a new font.
    changed(s.family, m_initial.family, std::optional<QString>(m_family->currentText().trimmed()));
    // A size counts as changed only when it differs by more than 0.01 pt, so spin box float noise
    // writes nothing. For example, 10 against 10.5 is a change.
    if (std::abs(*m_initial.points - m_size->value()) > 0.01)
        s.points = m_size->value();
    // Rebuilt from the three check boxes only, to match the masked m_initial.fontStyle.
    int style = 0;
    style |= m_bold->isChecked() ? Bold : 0;
    style |= m_italic->isChecked() ? Italic : 0;
    style |= m_underline->isChecked() ? Underline : 0;
    if (style != *m_initial.fontStyle) // keep bits the editor does not show (strike-out)
        s.fontStyle = style | (m_object.fontStyle() & StrikeOut);
    changed(s.color, m_initial.color, std::optional<QColor>(m_colorValue));
    changed(s.fill, m_initial.fill, std::optional<QColor>(m_fillValue));
    changed(s.hAlign, m_initial.hAlign, std::optional<QString>(m_hAlign->currentData().toString()));
    changed(s.vAlign, m_initial.vAlign, std::optional<QString>(m_vAlign->currentData().toString()));
    changed(s.wordWrap, m_initial.wordWrap, std::optional<bool>(m_wrap->isChecked()));
    // Same side order as the frames table in the constructor.
    const int bits[] = {FrameLeft, FrameRight, FrameTop, FrameBottom};
    int frame = 0;
    for (int i = 0; i < 4; ++i)
        frame |= m_frame[i]->isChecked() ? bits[i] : 0;
    changed(s.frameLines, m_initial.frameLines, std::optional<int>(frame));
    // Uses the same 0.01 tolerance as the font size.
    if (std::abs(*m_initial.frameWidth - m_frameWidth->value()) > 0.01)
        s.frameWidth = m_frameWidth->value();
    return s;
}

bool DesignerTextEditor::apply()
{
    const TextStyle style = changedStyle();
    // styleChanges judges against the object itself whether the style produces any edit.
    const bool styled = !styleChanges(m_object, style).isEmpty();
    const bool texted = editorText(m_object) != m_text->toPlainText();
    // When nothing would change, the method returns false without touching the undo stack, so
    // opening the editor and pressing OK leaves the document unmodified.
    if (!styled && !texted)
        return false;
    QUndoStack *stack = m_document->undoStack();
    // Both edits go into one macro, so a single undo reverts the text and its format together.
    stack->beginMacro(QStringLiteral("编辑文本"));
    if (texted)
        setText(*m_document, m_context, m_object, m_text->toPlainText());
    if (styled)
        setTextStyle(*m_document, {m_object}, style);
    stack->endMacro();
    return true;
}

void DesignerTextEditor::accept()
{
    // The result is ignored: the dialog closes as accepted whether or not anything changed.
    apply();
    QDialog::accept();
}
