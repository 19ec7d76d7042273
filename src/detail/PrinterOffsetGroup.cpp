/*
 * Builds and drives the printer-choice and print-offset group box. It has two editable printer
 * combos backed by Settings, and a PrintOffsets value whose texts are read and changed by the
 * offset edits, the arrow pad and the save button. The combos follow Settings through its
 * printerChanged signal and write back only when the operator picks or types a printer. Every
 * offset action except typing runs through offsetStep, which shows any std::exception in an error
 * box and then copies the held texts back into the edits, so the edits and m_offsets agree after
 * each step even when it fails.
 */
#include "detail/PrinterOffsetGroup.h"

#include "core/settings/Settings.h"
#include "core/shell/Application.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <exception>

namespace {
// Makes one flat button of the offset pad; the object name is read as Latin-1 and the tooltip as
// UTF-8.
QToolButton *arrow(QWidget *parent, const char *name, Qt::ArrowType type, const char *hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setArrowType(type);
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoRaise(true);
    return b;
}
} // namespace

PrinterOffsetGroup::PrinterOffsetGroup(Settings *settings, QWidget *parent)
    : QGroupBox(QStringLiteral("打印机选择/偏移调整 （以毫米为单位）"), parent), m_settings(settings)
{
    // Both builders add to this one grid: the printer rows first, then the offsets from row 2
    // down.
    m_grid = new QGridLayout(this);
    buildPrinters();
    buildOffsets();
}

void PrinterOffsetGroup::buildPrinters()
{
    QGridLayout *grid = m_grid;
    auto *tz1 = new QRadioButton(QStringLiteral("快递单打印机"), this);
    tz1->setObjectName(QStringLiteral("tz1"));
    m_tz2 = new QRadioButton(QStringLiteral("出货单打印机"), this);
    m_tz2->setObjectName(QStringLiteral("tz2"));
    // Only tz2's toggles are followed: the two radios share this group as parent, so Qt makes them
    // exclusive, and choosing tz1 unchecks tz2, which sends false. With neither radio checked at
    // start, the arrows move px1/py1.
    connect(m_tz2, &QRadioButton::toggled, this, [this](bool on) { m_offsets.choosePackingList(on); });

    const QStringList installed = m_settings->installedPrinters();
    // The role is both the index into m_printers and the grid row of its radio and combo.
    for (int role : {Settings::WaybillPrinter, Settings::PackingListPrinter}) {
        auto *combo = new QComboBox(this);
        m_printers[role] = combo;
        combo->setObjectName(role == Settings::WaybillPrinter ? QStringLiteral("lpt1") : QStringLiteral("lpt2"));
        combo->setEditable(true);
        // A typed name is used, not added to the list or stored; no completion either, so what
        // the combo shows is what prints.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->addItems(installed);
        // Shows what Settings holds for this role before the operator sees the combo.
        followPrinter(role);
        // activated is sent only for the operator's pick, so the setCurrentIndex calls in
        // followPrinter never store a printer back.
        connect(combo, &QComboBox::activated, this, [this, role](int index) {
            m_settings->choosePrinter(Settings::PrinterRole(role), m_printers[role]->itemText(index));
        });
        // textEdited is not sent for text set from code, so followPrinter and the placeholder
        // never loop back into Settings.
        connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                [this, role](const QString &text) { printerTextEdited(role, text); });
        grid->addWidget(role == Settings::WaybillPrinter ? tz1 : m_tz2, role, 0);
        grid->addWidget(combo, role, 1, 1, 3);
    }
    // Keeps the combo of either role in step when the choice changes anywhere else.
    connect(m_settings, &Settings::printerChanged, this,
            [this](Settings::PrinterRole role) { followPrinter(role); });
}

void PrinterOffsetGroup::buildOffsets()
{
    QGridLayout *grid = m_grid;
    // Px1 and Py1 land on grid rows 2 and 3 (2 + f). Px2 and Py2 also get edits, so showOffsets
    // and offsetEdited can index all four, but those two take no grid place.
    for (int f = 0; f < PrintOffsets::FieldCount; ++f) {
        const auto field = PrintOffsets::Field(f);
        auto *edit = new QLineEdit(m_offsets.text(field), this);
        m_edits[f] = edit;
        edit->setObjectName(PrintOffsets::fieldName(field));
        edit->setMaximumWidth(60);
        connect(edit, &QLineEdit::textEdited, this,
                [this, field](const QString &text) { offsetEdited(field, text); });
        if (field == PrintOffsets::Px2 || field == PrintOffsets::Py2) {
            edit->hide(); // the packing-list offsets: kept, never shown
            continue;
        }
        auto *label = new QLabel(PrintOffsets::fieldLabel(field), this);
        label->setBuddy(edit);
        grid->addWidget(label, 2 + f, 0);
        grid->addWidget(edit, 2 + f, 1);
    }

    auto *pad = new QWidget(this);
    auto *padGrid = new QGridLayout(pad);
    padGrid->setContentsMargins(0, 0, 0, 0);
    padGrid->setSpacing(0);
    // Up and left step by -1, down and right by +1, matching the positive right/down direction of
    // PrintOffsets.
    auto *up = arrow(pad, "pty1", Qt::UpArrow, "向上调整，精度为1毫米单位");
    auto *down = arrow(pad, "pty2", Qt::DownArrow, "向下调整，精度为1毫米单位");
    auto *left = arrow(pad, "ptx1", Qt::LeftArrow, "向左调整，精度为1毫米单位");
    auto *right = arrow(pad, "ptx2", Qt::RightArrow, "向右调整，精度为1毫米单位");
    auto *dot = arrow(pad, "dot", Qt::NoArrow, "恢复偏移为零");
    dot->setText(QStringLiteral("0"));
    padGrid->addWidget(up, 0, 1);
    padGrid->addWidget(left, 1, 0);
    padGrid->addWidget(dot, 1, 1);
    padGrid->addWidget(right, 1, 2);
    padGrid->addWidget(down, 2, 1);
    connect(up, &QToolButton::clicked, this, [this] { offsetStep([this] { m_offsets.moveY(-1); }); });
    connect(down, &QToolButton::clicked, this, [this] { offsetStep([this] { m_offsets.moveY(1); }); });
    connect(left, &QToolButton::clicked, this, [this] { offsetStep([this] { m_offsets.moveX(-1); }); });
    connect(right, &QToolButton::clicked, this, [this] { offsetStep([this] { m_offsets.moveX(1); }); });
    connect(dot, &QToolButton::clicked, this, [this] { offsetStep([this] { m_offsets.zero(); }); });

    auto *save = new QPushButton(QStringLiteral("保存调整"), this);
    save->setObjectName(QStringLiteral("saveoft"));
    save->setAutoDefault(false); // Enter in an edit must not save behind the operator's back
    connect(save, &QPushButton::clicked, this, [this] { offsetStep([this] { m_offsets.save(); }); });

    // The pad and the save button each span rows 2 and 3, beside the px1 and py1 edits.
    grid->addWidget(pad, 2, 2, 2, 1);
    grid->addWidget(save, 2, 3, 2, 1, Qt::AlignVCenter);
    grid->addWidget(new QLabel(QStringLiteral("打印偏移调整请点选相应按钮进行操作"), this), 4, 0, 1, 4);
    grid->setColumnStretch(3, 1);
}

void PrinterOffsetGroup::followPrinter(int role)
{
    QComboBox *combo = m_printers[role];
    const QString text = m_settings->printerText(Settings::PrinterRole(role));
    // The index is -1 for a name that is not among the installed printers, such as a name the
    // operator typed.
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Already showing this text at this index: nothing is set, so the edit text is not rewritten.
    if (combo->currentText() == text && combo->currentIndex() == index)
        return;
    // Blocking keeps the index and edit-text signals from reaching other listeners while the combo
    // is set.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
    // setCurrentIndex(-1) empties the edit text, so an unlisted name is written back after it. For
    // example, a stored "X" that is not installed gives index -1, and the text "X" is shown.
    if (index < 0)
        combo->setEditText(text);
}

void PrinterOffsetGroup::printerTextEdited(int role, const QString &text)
{
    // An emptied text shows the placeholder instead of an empty edit, while Settings still
    // receives the empty text below.
    if (text.isEmpty()) {
        // The default printer again; the stored name stays for the next start.
        const QSignalBlocker block(m_printers[role]);
        m_printers[role]->setCurrentIndex(-1);
        m_printers[role]->setEditText(Settings::printerPlaceholder());
    }
    m_settings->typePrinter(Settings::PrinterRole(role), text);
}

void PrinterOffsetGroup::offsetEdited(PrintOffsets::Field f, const QString &text)
{
    // The edit keeps only what keyFilter allows; typing "123" leaves "3" in both m_offsets and the
    // edit.
    const QString kept = PrintOffsets::keyFilter(text);
    m_offsets.setText(f, kept);
    // Rewriting only when the filter changed something keeps the cursor where the operator typed.
    // setText sends no textEdited, so this does not recurse.
    if (kept != text)
        m_edits[f]->setText(kept);
}

template<typename Step>
void PrinterOffsetGroup::offsetStep(Step step)
{
    // Catching std::exception covers NotANumber and any other exception derived from it; no
    // exception leaves this group.
    try {
        step();
    } catch (const std::exception &e) {
        Application::showError(QString::fromUtf8(e.what()));
    }
    showOffsets();
}

void PrinterOffsetGroup::showOffsets()
{
    // Only edits that differ are rewritten, so an unchanged edit keeps its cursor and selection.
    for (int f = 0; f < PrintOffsets::FieldCount; ++f)
        if (m_edits[f]->text() != m_offsets.text(PrintOffsets::Field(f)))
            m_edits[f]->setText(m_offsets.text(PrintOffsets::Field(f)));
}

void PrinterOffsetGroup::reloadOffsets()
{
    // A failed read is shown in an error box, and the edits are then set to whatever m_offsets
    // still holds.
    offsetStep([this] { m_offsets.load(); });
}
