/*
 * Builds and runs the Excel import dialog. The operator opens a workbook and picks a worksheet:
 * its columns fill ListBox1 and its cells fill the mydata grid through SheetModel. Worksheet
 * columns are then paired with order fields into rules, held in m_rules and shown in ListBox3.
 * m_book and m_sheet are the shared state: getfsClick, gridsChange and forgetWorkbook change them,
 * and the import reads them. SpeedButton1Click passes the worksheet, the rules, the time and the
 * current shop to OrderImport::run, reports the result, and refreshes the queues when orders came
 * in.
 */
#include "desk/ExcelImportWindow.h"

#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/data/DataHub.h"
#include "core/settings/Settings.h"
#include "desk/DeskLog.h"
#include "desk/OrderGrid.h"
#include "desk/PictureProgressBar.h"
#include "desk/QueueGrids.h"
#include "desk/QueueSelector.h"
#include "desk/workbook/Workbook.h"
#include "report/PlainText.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The worksheet as mydata shows it: its column names as titles, every cell as text, left
// aligned and vertically centred, with the text as its tool tip.
class SheetModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A full model reset, so the view drops its old rows and columns at once; setSheet({}, {})
    // empties the grid.
    void setSheet(const QStringList &columns, const QList<QStringList> &rows)
    {
        beginResetModel();
        m_columns = columns;
        m_rows = rows;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat table: only the invisible root has rows and columns.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            const QStringList &row = m_rows.at(index.row());
            // A row shorter than the column list shows empty cells past its end rather than
            // reading out of range.
            const QString text = index.column() < row.size() ? row.at(index.column()) : QString();
            return role == Qt::ToolTipRole ? plainToolTip(text) : text;
        }
        case Qt::TextAlignmentRole:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section < m_columns.size() ? m_columns.at(section) : QString();
        return QAbstractTableModel::headerData(section, orientation, role); // row numbers
    }

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
};

namespace {

// The titles passed as the second argument of prompts().msgok: one for hints about rules, one for
// a source file that cannot be read.
const QString kHint = QStringLiteral("导入数据提示");
const QString kOpenFailed = QStringLiteral("导入数据失败");

// A button in a one-pixel frame.
QueueShape *framed(const QString &frame, QPushButton *button, QWidget *parent)
{
    auto *shape = new QueueShape(frame, QColor(0x99, 0x99, 0x99), QColor(), parent);
    auto *box = new QHBoxLayout(shape);
    // Three pixels of margin keep the button clear of the frame's border.
    box->setContentsMargins(3, 3, 3, 3);
    box->addWidget(button);
    return shape;
}

QListWidget *listBox(const char *name, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    return list;
}

// The fields of a grid in their shown order.
QStringList shownFields(const OrderGrid *grid)
{
    // Without a grid, the designed toptrades columns are used, each at its own index.
    QList<GridColumn> columns = grid ? grid->columns() : QueueGrids::columns(QStringLiteral("toptrades"));
    QList<std::pair<int, QString>> placed;
    for (int c = 0; c < columns.size(); ++c)
        placed.append({grid ? grid->visualPosition(c) : c, columns.at(c).field});
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList fields;
    for (const auto &p : placed)
        fields << p.second;
    return fields;
}

} // namespace

ExcelImportWindow::ExcelImportWindow(QWidget *parent, const OrderGrid *toptrades) : QDialog(parent)
{
    setObjectName(QStringLiteral("Taddcs"));
    setWindowTitle(QStringLiteral("excel导入订单数据"));
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(1000, 640);

    // --- left column: the workbook, the worksheet and the rules
    auto *left = new QVBoxLayout;
    m_getfs = new QPushButton(QStringLiteral("打开表格文件"), this);
    m_getfs->setObjectName(QStringLiteral("getfs"));
    left->addWidget(framed(QStringLiteral("Shape1"), m_getfs, this));
    // The file box starts with a caption as its text and is read only; it shows the path once a
    // file is chosen.
    m_fs = new QLineEdit(QStringLiteral("导入数据文件名"), this);
    m_fs->setObjectName(QStringLiteral("fs"));
    m_fs->setReadOnly(true);
    left->addWidget(m_fs);
    left->addWidget(new QLabel(QStringLiteral("选择工作表"), this));
    m_grids = new QComboBox(this);
    m_grids->setObjectName(QStringLiteral("grids"));
    m_grids->setPlaceholderText(QStringLiteral("选择工作表项"));
    left->addWidget(m_grids);
    left->addWidget(new QLabel(QStringLiteral("数据源项目———对应>>>———目标项目"), this));

    auto *pair = new QHBoxLayout;
    m_sources = listBox("ListBox1", this);
    m_targetList = listBox("ListBox2", this);
    auto *arrow = new QLabel(QStringLiteral(">>>"), this);
    arrow->setFrameShape(QFrame::Panel);
    arrow->setAlignment(Qt::AlignCenter);
    pair->addWidget(m_sources, 1);
    pair->addWidget(arrow);
    pair->addWidget(m_targetList, 1);
    // The pair of column and field lists gets stretch 3 against the rule list's 2.
    left->addLayout(pair, 3);

    auto *ruleButtons = new QHBoxLayout;
    auto *add = new QueueLabel(QStringLiteral("Label3"), QStringLiteral("添加对应项"), this);
    auto *remove = new QueueLabel(QStringLiteral("Label4"), QStringLiteral("删除对应项"), this);
    ruleButtons->addWidget(add);
    ruleButtons->addWidget(remove);
    left->addLayout(ruleButtons);
    m_ruleList = listBox("ListBox3", this);
    left->addWidget(m_ruleList, 2);

    // --- right side: the import, its progress and the worksheet
    auto *right = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    m_import = new QPushButton(QStringLiteral("导入数据"), this);
    m_import->setObjectName(QStringLiteral("SpeedButton1"));
    top->addWidget(framed(QStringLiteral("Shape2"), m_import, this));
    m_progress = new PictureProgressBar(this);
    top->addWidget(m_progress, 0, Qt::AlignVCenter);
    top->addStretch();
    right->addLayout(top);
    m_model = new SheetModel(this);
    m_mydata = new QTableView(this);
    m_mydata->setObjectName(QStringLiteral("mydata"));
    m_mydata->setModel(m_model);
    // Rows are a fixed 22 pixels and cannot be resized by dragging.
    m_mydata->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_mydata->verticalHeader()->setDefaultSectionSize(22);
    QFont bold = m_mydata->horizontalHeader()->font();
    bold.setBold(true);
    m_mydata->horizontalHeader()->setFont(bold);
    right->addWidget(m_mydata, 1);

    auto *main = new QHBoxLayout(this);
    // Only the right side grows when the dialog is widened.
    main->addLayout(left, 0);
    main->addLayout(right, 1);

    // The order fields: the paid queue's, in its column order as it stands now.
    m_targets = OrderImport::targetsInOrder(shownFields(toptrades));
    // ListBox2 is filled in the order of m_targets, so a ListBox2 row indexes m_targets in
    // Label3Click.
    for (const OrderImport::Target &t : m_targets)
        m_targetList->addItem(t.title);

    connect(m_getfs, &QPushButton::clicked, this, &ExcelImportWindow::getfsClick);
    // Fires only on the operator's choices; openWorkbook and forgetWorkbook block it while they
    // refill or clear the combo.
    connect(m_grids, &QComboBox::currentIndexChanged, this, &ExcelImportWindow::gridsChange);
    connect(add, &QueueLabel::clicked, this, &ExcelImportWindow::Label3Click);
    // A double click adds a rule just as Label3 does, from whatever is selected in both lists.
    connect(m_targetList, &QListWidget::itemDoubleClicked, this, &ExcelImportWindow::Label3Click);
    connect(remove, &QueueLabel::clicked, this, &ExcelImportWindow::Label4Click);
    connect(m_import, &QPushButton::clicked, this, &ExcelImportWindow::SpeedButton1Click);
}

ExcelImportWindow::~ExcelImportWindow() = default;

void ExcelImportWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (parentWidget())
        adjustPosition(parentWidget()); // every time, as the main window may have moved
}

QString ExcelImportWindow::askFile()
{
    // A set chooseFile replaces the file dialog entirely.
    if (chooseFile)
        return chooseFile();
    // The dialog starts in the folder of the last chosen file.
    return QFileDialog::getOpenFileName(this, QString(), QFileInfo(m_fileName).absolutePath(),
                                        QStringLiteral("Excel(2003-2007) (*.xls *.xlsx)"));
}

void ExcelImportWindow::getfsClick()
{
    // The old workbook goes before the dialog opens, so a cancelled or failed choice leaves no
    // worksheet shown; the rules stay.
    forgetWorkbook();
    const QString chosen = askFile();
    if (!chosen.isEmpty()) {
        m_fileName = chosen;
        m_fs->setText(chosen);
    }
    // A cancelled dialog reads the last chosen file again.
    if (m_fileName.isEmpty()) {
        // Reached only when no file has ever been chosen.
        prompts().msgok(QStringLiteral("导入数据源文件未指定！"), kOpenFailed);
        return;
    }
    QString reason;
    if (!openWorkbook(m_fileName, &reason)) {
        // A failed open is dropped again, so m_book is null and neither gridsChange nor the import
        // sees a workbook.
        forgetWorkbook();
        QString text = QStringLiteral("数据源文件无法打开");
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
        prompts().msgok(text, kOpenFailed);
    }
}

bool ExcelImportWindow::openWorkbook(const QString &path, QString *reason)
{
    // Replaces any workbook held; reason must not be null, as every failure below writes it.
    m_book = std::make_unique<Workbook>();
    if (!m_book->open(path)) {
        *reason = failureText(path);
        return false;
    }
    const QStringList sheets = m_book->sheets();
    // A workbook without worksheets counts as a failure to open.
    if (sheets.isEmpty()) {
        *reason = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    {
        // Blocked so that the refill does not call gridsChange, which would clear the rules; the
        // first worksheet is shown directly below.
        const QSignalBlocker quiet(m_grids);
        m_grids->clear();
        m_grids->addItems(sheets);
        m_grids->setCurrentIndex(0);
    }
    // The open succeeds only if its first worksheet can be shown.
    return showSheet(sheets.first(), reason);
}

bool ExcelImportWindow::showSheet(const QString &sheet, QString *reason)
{
    // Emptied first, so a worksheet that fails to read leaves ListBox1 empty.
    m_sources->clear();
    const QStringList columns = m_book->columns(sheet);
    // No columns alone means an empty worksheet, which is shown; it is a failure only when the
    // workbook also reports an error.
    if (columns.isEmpty() && !m_book->errorString().isEmpty()) {
        *reason = failureText(m_fileName + QStringLiteral(", sheet ") + sheet);
        return false;
    }
    // m_sheet changes only after the worksheet has read.
    m_sheet = sheet;
    m_model->setSheet(columns, m_book->rows(sheet));
    sizeColumns();
    m_sources->addItems(columns);
    return true;
}

QString ExcelImportWindow::failureText(const QString &what) const
{
    // The operator reads why in a sentence; what exactly was wrong is for whoever looks into it.
    const QString detail = m_book->errorDetail();
    // The log gets the detail, or the error string when there is no detail; the operator gets only
    // the error string.
    qCWarning(lcDesk, "workbook %s: %s", qPrintable(what), qPrintable(detail.isEmpty() ? m_book->errorString() : detail));
    return m_book->errorString();
}

void ExcelImportWindow::forgetWorkbook()
{
    // The rules are kept, so they carry over to the next workbook.
    m_book.reset();
    m_sheet.clear();
    {
        const QSignalBlocker quiet(m_grids);
        m_grids->clear();
    }
    m_sources->clear();
    m_model->setSheet({}, {});
}

// Wide columns are cut to 10 pixels a character of their first value, but never below their
// title, so that a column whose first cell is empty stays visible.
void ExcelImportWindow::sizeColumns()
{
    const QFontMetrics titles(m_mydata->horizontalHeader()->font());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        m_mydata->resizeColumnToContents(c);
        // Columns of at most 150 pixels keep their fitted width.
        if (m_mydata->columnWidth(c) <= 150)
            continue;
        const QString title = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString first = m_model->rowCount() > 0 ? m_model->index(0, c).data().toString() : QString();
        // For example, a first value of 8 characters and a title 40 pixels wide give max(80, 52) =
        // 80 pixels.
        m_mydata->setColumnWidth(c, std::max(10 * int(first.size()), titles.horizontalAdvance(title) + 12));
    }
}

void ExcelImportWindow::gridsChange(int index)
{
    const QString chosen = m_grids->itemText(index);
    // Nothing happens without a workbook, or when the worksheet shown is chosen again.
    if (!m_book || chosen == m_sheet)
        return;
    // The rules name columns of the previous worksheet, so they go.
    m_rules.clear();
    m_ruleList->clear();
    QString reason;
    if (!showSheet(chosen, &reason)) {
        // A worksheet that fails leaves none chosen: the grid empties and the import reads
        // nothing.
        m_sheet.clear();
        m_model->setSheet({}, {});
        prompts().msgok(QStringLiteral("数据源文件无法打开\n") + reason, kOpenFailed);
    }
}

void ExcelImportWindow::Label3Click()
{
    const QList<QListWidgetItem *> source = m_sources->selectedItems();
    const QList<QListWidgetItem *> target = m_targetList->selectedItems();
    // A rule needs a selection in both lists.
    if (source.isEmpty() || target.isEmpty()) {
        prompts().msgok(QStringLiteral("数据源项目与店铺目标项目未指定！"), kHint);
        return;
    }
    // Only the first selected item of each list counts; the field's ListBox2 row finds its column
    // in m_targets.
    addRule({source.first()->text(), m_targets.at(m_targetList->row(target.first())).column});
}

void ExcelImportWindow::addRule(const OrderImport::Rule &rule)
{
    // An exact duplicate is ignored without a message.
    if (m_rules.contains(rule))
        return;
    // Two columns into one field: the database would keep one of them and drop the other unseen.
    for (const OrderImport::Rule &r : std::as_const(m_rules))
        if (r.target == rule.target) {
            // The message names the rule that already holds that field.
            prompts().msgok(QStringLiteral("目标项目已有对应项：") + r.text(), kHint);
            return;
        }
    m_rules.append(rule);
    m_ruleList->addItem(rule.text());
}

void ExcelImportWindow::Label4Click()
{
    if (m_rules.isEmpty()) {
        prompts().msgok(QStringLiteral("请选择对应导入项目规则进行操作"), kHint);
        return;
    }
    // With nothing selected, the last rule goes; m_rules and ListBox3 share one order, so a single
    // row removes both.
    const int selected = m_ruleList->selectedItems().isEmpty() ? -1 : m_ruleList->currentRow();
    const int row = selected >= 0 ? selected : int(m_rules.size()) - 1;
    m_rules.removeAt(row);
    // takeItem hands the item back to the caller, so it is deleted here.
    delete m_ruleList->takeItem(row);
}

void ExcelImportWindow::SpeedButton1Click()
{
    OrderImport::Sheet sheet;
    // Without a workbook or a worksheet, an empty Sheet goes to OrderImport::run.
    if (m_book && !m_sheet.isEmpty()) {
        sheet.columns = m_book->columns(m_sheet);
        sheet.rows = m_book->rows(m_sheet);
        sheet.headerRow = m_book->headerRow(m_sheet);
    }
    // Without settings, the shop name passed is empty.
    const Settings *settings = Settings::instance();
    const OrderImport::Result result =
        OrderImport::run(sheet, m_rules, clockNow(), settings ? settings->currentNick() : QString(),
                         [this](qint64 done, qint64 total) { m_progress->setProgress(done, total); });
    OrderImport::report(result, prompts());
    // The fill bar is emptied after the result has been reported.
    m_progress->setFillWidth(0);
    // Only when at least one order came in and a hub exists.
    if (result.imported > 0)
        if (DataHub *hub = DataHub::instance()) { // the new orders show in the queues
            hub->trades->refresh();
            hub->MemTableEh1->refresh();
        }
}
