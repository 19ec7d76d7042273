#pragma once

#include "core/data/HubDataset.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <functional>

class QImage;
class QTimer;
class Settings;
class OrderGridModel;
class OrderGridFooter;

// The six flag pictures: "0" an empty grey flag, "1" to "5" in the flag colours (key clamped).
const QImage &flagPicture(int key);

// One column of an OrderGrid.
struct GridColumn
{
    enum Kind {
        Text,   // the cell's value as text (numbers with 15 significant digits)
        Check,  // a check box; a click stores the field at once (unless read-only)
        Flag,   // one of six 12 x 12 flag pictures for the texts "0" to "5"; nothing for others
        Lookup, // the looked-up text; a click opens a drop-down whose choice writes lookupKey
    };
    enum Footer { NoFooter, FooterText, FooterSum };

    QString field;          // the dataset's column shown (for Lookup the looked-up one, e.g. expost)
    QString title;
    Kind kind = Text;
    bool readOnly = true;   // Check, Lookup and Text columns write only when false
    bool hidden = false;
    bool toolTip = false;   // the cell's text as its tool tip
    bool sortable = true;   // a title click asks for a sort (titleSortClicked)
    int width = 0;          // pixels; 0: wide enough for the title
    QString lookupKey;      // Lookup: the stored column a choice sets (printmoudle)
    Footer footer = NoFooter;
    QString footerText;     // FooterText: the text shown ("合计：")
};

// The order grid of the order desk, the tracking window and the SMS job manager: a table view
// over one HubDataset with the column list given here (the grid's logical columns, in the given
// order; the operator may move and resize them).
//
// - Rows: fixed height, row numbers in the vertical header; the grid's current row and the
//   dataset's current row follow each other.
// - Selection: whole rows or cells, single or multi-select (Ctrl and Shift), optionally shown as
//   strongly when the grid has no focus. selectedRowIds() gives the selection as the dataset's row
//   ids in view order: what prselect and delrec (SelectedRows.h) take.
// - Colouring (queue grids only): each row's background from queueRowColour() with the row's
//   seller_flag and the settings Grid1 (flag colours) and Grid2 (shades); repaints when either
//   setting changes.
// - Sorting: the grid sorts nothing itself. A click on a sortable title sets that column's marker
//   and emits titleSortClicked("field") the first time, then "field DESC" and "field" in turn;
//   the page decides which datasets sort by it. An unsortable title changes nothing.
// - Footer: an optional row under the data: FooterText columns show their text, FooterSum columns
//   the sum of their field over the dataset's filter, from one query (HubDataset::sums), written
//   with 15 significant digits; refreshed when the dataset opens and after its rows change.
// - Showing: a dataset whose filter was set for later (HubDataset::setFilterLater) reads its rows
//   when a grid on it is shown, right after the code that showed it.
// - Corner: a press on the button above the row numbers emits cornerPressed(this) and opens the
//   corner menu when one is set (the layout menu of the queues).
class OrderGrid : public QTableView
{
    Q_OBJECT
public:
    enum SortMarker { NoMarker, Ascending, Descending };

    explicit OrderGrid(const QString &objectName, QWidget *parent = nullptr);
    ~OrderGrid() override;

    // The columns, replacing any before (widths, hidden state and markers start afresh).
    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> columns() const { return m_columns; }
    int columnOf(const QString &field) const;  // logical column; -1 when none
    QString fieldOf(int column) const;          // empty when out of range

    // The dataset shown; the grid does not own it. nullptr shows nothing.
    void setDataset(HubDataset *dataset);
    HubDataset *dataset() const { return m_dataset; }
    // The dataset row of a grid index (rows are the dataset's rows).
    int rowOf(const QModelIndex &index) const { return index.isValid() ? index.row() : -1; }

    // Row height in pixels; with rowLines > 0 a row is at least that many text lines high.
    void setRowHeight(int pixels);
    int rowHeight() const { return m_rowHeight; }
    using QTableView::rowHeight; // rowHeight(row): the height a row really has
    void setRowLines(int lines);
    int rowLines() const { return m_rowLines; }
    void setTitleHeight(int pixels);

    void setRowSelect(bool wholeRows);        // whole-row selection (default on)
    bool rowSelect() const;
    void setMultiSelect(bool on);             // Ctrl/Shift multi-select (default off)
    bool multiSelect() const;
    void setAlwaysShowSelection(bool on);     // selection as strong without focus

    // Colours rows as described above, reading Grid1 and Grid2 from settings (none: no colours).
    void setRowColouring(bool on, const Settings *settings);
    bool rowColouring() const { return m_colouring; }
    // The background colouring gives the row (invalid: the grid's own). For tests and painting.
    QColor rowBackground(int row) const;

    void setFooterVisible(bool on);
    bool footerVisible() const { return m_footerShown; }
    QString footerText(int column) const;     // what the footer shows under a logical column
    void refreshFooter();

    // The template names a Lookup column offers, asked for each time the drop-down opens.
    void setLookupItems(std::function<QStringList()> items) { m_lookupItems = std::move(items); }
    QStringList lookupItems() const { return m_lookupItems ? m_lookupItems() : QStringList(); }

    void setCornerMenu(QMenu *menu) { m_cornerMenu = menu; }
    QMenu *cornerMenu() const { return m_cornerMenu; }

    // Selected rows as the dataset's row ids, in view order, each once.
    QList<qint64> selectedRowIds() const;

    // Column state, by logical column (for layouts and pages).
    SortMarker sortMarker(int column) const { return column == m_markerColumn ? m_marker : NoMarker; }
    void setSortMarker(int column, SortMarker marker);
    int visualPosition(int column) const;
    void moveToPosition(int column, int position);
    int storedWidth(int column) const;        // the width, also while the column is hidden
    void setStoredWidth(int column, int width);

    // What a title click on a column does (also without a mouse): nothing for an unsortable
    // column, else sets the marker and emits titleSortClicked.
    void clickTitle(int column);

    // Turns a Check column's value of a row (as a click on it does); false when read-only or
    // when the write failed (the failure is shown).
    bool toggleCheck(int row, int column);

    // Editable Text columns (readOnly false) open a line editor when the edit triggers allow it;
    // this stores what an open editor holds and closes it, as leaving the cell would.
    void commitEditor();
    bool isEditing() const { return state() == EditingState; }

Q_SIGNALS:
    void cornerPressed(OrderGrid *grid);
    void titleSortClicked(const QString &order);
    void cellClicked(int row, const QString &field);

protected:
    void updateGeometries() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class OrderGridModel;
    void applyRowHeight();
    void followDataset(int row);
    void readColourSettings();
    void placeFooter();
    QStringList sumFields() const;   // the fields of the FooterSum columns
    QStringList footerTexts() const; // what the footer shows, worked out now

    QList<GridColumn> m_columns;
    QPointer<HubDataset> m_dataset;
    OrderGridModel *m_model = nullptr;
    OrderGridFooter *m_footer = nullptr;
    QTimer *m_footerTimer = nullptr;
    QPointer<QMenu> m_cornerMenu;
    QPointer<const Settings> m_settings;
    std::function<QStringList()> m_lookupItems;
    mutable QStringList m_footerTexts;
    mutable bool m_footerStale = false; // the figures are worked out when next needed
    int m_rowHeight = 20;
    int m_rowLines = 0;
    bool m_colouring = false;
    bool m_flagColours = false;
    bool m_shades = false;
    bool m_footerShown = false;
    bool m_following = false;
    bool m_columnsChanging = false; // setColumns: the layout waits for the last column
    int m_markerColumn = -1;
    SortMarker m_marker = NoMarker;
};
