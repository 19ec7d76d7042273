/*
 * Lists every piece of text in a shown window that needs more pixels than it is given. cutTexts
 * builds a Checker over the window; run walks the window and each child and skips hidden widgets,
 * other windows and anything inside an item view or menu. It sends each remaining widget to one
 * check chosen by its type. Each check estimates the width or height the text needs from font
 * metrics plus style metrics or fixed paddings. It compares that with the room the widget really
 * shows, and a too-small room adds one line naming the widget path, the text and both sizes to the
 * list.
 */
#include "support/TextFit.h"

#include "desk/OrderGrid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace {

// Builds a slash-joined path from the window down to the widget, using each object name, or the
// class name when a widget has none. For example, a window "main" holding an unnamed group box
// with a button "ok" gives "main/QGroupBox/ok". The walk stops at the window, so its parents never
// appear.
QString nameOf(const QWidget *w, const QWidget *window)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className()) : p->objectName());
        if (p == window)
            break;
    }
    return path.join(QLatin1Char('/'));
}

// Inside a grid (an open editor) or a popup: not part of the window's face.
bool passOver(const QWidget *w, const QWidget *window)
{
    // Starts at the parent, so an item view or menu is itself still checked; only widgets nested
    // inside one (open editors, popup entries) are passed over.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QMenu *>(p))
            return true;
    return false;
}

// How wide the widget can be seen: its ancestors up to the window, or up to a scrolled area
// whose content can be scrolled into view, clip it.
int seenWidth(const QWidget *w, const QWidget *window)
{
    // Intersects the widget's rectangle with each ancestor's rectangle, expressed in the widget's
    // coordinates through the summed positions. For example, a 100 px child at x=50 in a 120 px
    // parent gives 0..100 ∩ -50..70, so 70 px are seen. The walk stops below a scroll area's
    // viewport, because content there can be scrolled into view and is not counted as cut.
    QRect seen = w->rect();
    QPoint offset;
    for (const QWidget *c = w; c != window && c->parentWidget(); c = c->parentWidget()) {
        offset += c->pos();
        const QWidget *parent = c->parentWidget();
        if (parent->parentWidget() && qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())
            && parent == static_cast<const QAbstractScrollArea *>(parent->parentWidget())->viewport())
            break;
        seen &= parent->rect().translated(-offset);
    }
    // A widget clipped away entirely counts as having 0 px, so any non-empty text in it is
    // reported.
    return seen.isEmpty() ? 0 : seen.width();
}

// Multi-line text needs the width of its widest line: "ab\ncdef" is measured as "cdef".
int advance(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// Rich text (declared, or guessed by Qt for AutoText) is turned into plain text first, so tags and
// entities are not measured as characters.
QString plain(const QString &text, Qt::TextFormat format)
{
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    return text;
}

// Removes mnemonic markers but keeps escaped ampersands: "Save && &Close" becomes "Save & Close".
// The \x01 placeholder protects each "&&" while single '&' are removed.
QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Holds the window being checked and collects one report line per cut text in cut.
struct Checker
{
    QWidget *window;
    QStringList cut;

    void report(const QWidget *w, const QString &what, const QString &text, int need, int have)
    {
        // Texts longer than 60 characters are shortened to 60 plus an ellipsis, so one long text
        // does not swamp the list.
        const QString shown = text.size() > 60 ? text.left(60) + QStringLiteral("…") : text;
        cut << QStringLiteral("%1: %2 \"%3\" needs %4 px, has %5").arg(nameOf(w, window), what, shown).arg(need).arg(have);
    }

    void fits(const QWidget *w, const QString &what, const QString &text, int need)
    {
        // The room is the smaller of the widget's own width and the part of it its ancestors let
        // show. Empty text is never reported.
        const int have = qMin(w->width(), seenWidth(w, window));
        if (!text.isEmpty() && need > have)
            report(w, what, text, need, have);
    }

    void label(const QLabel *l)
    {
        // Picture labels and empty labels have nothing to measure.
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return;
        const QString text = plain(l->text(), l->textFormat());
        const QFontMetrics fm = l->fontMetrics();
        // The room is the contents rectangle shrunk by the label's margin on every side. Its
        // difference from the full width is added to the text width below.
        const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const int lines = l->wordWrap() ? 1 : int(text.count(QLatin1Char('\n'))) + 1;
        if (l->wordWrap()) {
            // A wrapping label is checked only by height: heightForWidth at its current width must
            // fit its height. Its width is never reported.
            const int need = l->heightForWidth(l->width());
            if (need > l->height())
                report(l, QStringLiteral("wrapped label's height for"), text, need, l->height());
            return;
        }
        fits(l, QStringLiteral("label"), text, advance(fm, text) + (l->width() - room.width()));
        // Unwrapped text needs one line height per line, e.g. three lines of 16 px need 48 px of
        // room.
        if (fm.height() * lines > room.height())
            report(l, QStringLiteral("label's height for"), text, fm.height() * lines, room.height());
    }

    void button(const QAbstractButton *b)
    {
        const QString text = withoutMnemonic(b->text());
        if (text.isEmpty())
            return;
        const QStyle *style = b->style();
        const int textWidth = advance(b->fontMetrics(), text);
        // Check boxes and radio buttons need the style's indicator width and label spacing ahead
        // of the text.
        if (qobject_cast<const QCheckBox *>(b))
            fits(b, QStringLiteral("check box"), text,
                 style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b)
                     + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b) + textWidth);
        else if (qobject_cast<const QRadioButton *>(b))
            fits(b, QStringLiteral("radio button"), text,
                 style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b)
                     + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b) + textWidth);
        else if (const auto *tool = qobject_cast<const QToolButton *>(b)) {
            // Icon-only tool buttons show no text, so nothing is checked.
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                return;
            // Text beside the icon needs the icon width plus 4. All tool buttons then add 4 more,
            // and other buttons add 8.
            const int icon = tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon ? tool->iconSize().width() + 4 : 0;
            fits(b, QStringLiteral("tool button"), text, textWidth + icon + 4);
            const int lines = int(text.count(QLatin1Char('\n'))) + 1;
            // Text under the icon adds the icon height to the needed height.
            const int under = tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon ? tool->iconSize().height() : 0;
            if (b->fontMetrics().height() * lines + under > b->height())
                report(b, QStringLiteral("tool button's height for"), text, b->fontMetrics().height() * lines + under,
                       b->height());
        } else
            fits(b, QStringLiteral("button"), text, textWidth + 8);
    }

    void combo(const QComboBox *c)
    {
        QString text = c->currentText();
        // An empty, non-editable combo shows its placeholder, so that is measured instead.
        if (text.isEmpty() && !c->isEditable())
            text = c->placeholderText();
        // The drop-down arrow is approximated by the style's scroll bar width, plus 8 for padding.
        const int arrow = c->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, c);
        fits(c, QStringLiteral("combo box"), text, advance(c->fontMetrics(), text) + arrow + 8);
    }

    void edit(const QLineEdit *e)
    {
        // Edits inside combos and spin boxes belong to their owner's check. Password and hidden
        // echo modes show no readable text, so they are skipped.
        if (qobject_cast<const QComboBox *>(e->parentWidget()) || qobject_cast<const QAbstractSpinBox *>(e->parentWidget())
            || e->echoMode() != QLineEdit::Normal)
            return;
        const QString text = e->text().isEmpty() ? e->placeholderText() : e->text();
        fits(e, QStringLiteral("edit"), text, advance(e->fontMetrics(), text) + 8);
    }

    void spin(const QAbstractSpinBox *s)
    {
        const QString text = s->text();
        // 16 px are assumed for the up/down arrows unless the spin box has none.
        const int arrows = s->buttonSymbols() == QAbstractSpinBox::NoButtons ? 0 : 16;
        fits(s, QStringLiteral("spin box"), text, advance(s->fontMetrics(), text) + arrows + 8);
    }

    void table(const QTableView *t)
    {
        const QAbstractItemModel *model = t->model();
        if (!model)
            return;
        const QHeaderView *titles = t->horizontalHeader();
        const int headerMargin = t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titles);
        // Cell padding is twice the focus frame margin plus one per side, e.g. a margin of 2 gives
        // 6 px.
        const int cellMargin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        const auto *grid = qobject_cast<const OrderGrid *>(t);
        // Each visible column is checked for its title, its first cells and, for an OrderGrid, its
        // footer.
        for (int c = 0; c < model->columnCount(); ++c) {
            if (t->isColumnHidden(c))
                continue;
            const int width = t->columnWidth(c);
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            if (titles->isVisible() && !title.isEmpty()) {
                // The column showing the sort indicator needs 12 px more for its title.
                const int marker = titles->isSortIndicatorShown() && titles->sortIndicatorSection() == c ? 12 : 0;
                const int need = advance(titles->fontMetrics(), title) + 2 * headerMargin + marker;
                if (need > width)
                    report(titles, QStringLiteral("title"), title, need, width);
            }
            // Only the first 100 rows are measured. The first cut cell ends the column, so a
            // column gives at most one cell line.
            for (int r = 0; r < qMin(model->rowCount(), 100); ++r) {
                const QModelIndex index = model->index(r, c);
                const QString text = index.data(Qt::DisplayRole).toString();
                // Cells that carry a tool tip show their full text there and are not counted as
                // cut.
                if (text.isEmpty() || !index.data(Qt::ToolTipRole).toString().isEmpty())
                    continue;
                const int need = advance(t->fontMetrics(), text) + cellMargin;
                if (need > width) {
                    report(t, QStringLiteral("cell of %1").arg(title), text, need, width);
                    break;
                }
            }
            if (grid && grid->footerVisible()) {
                const QString footer = grid->footerText(c);
                // Footers need 7 px of padding on top of the text width.
                const int need = advance(t->fontMetrics(), footer) + 7;
                if (!footer.isEmpty() && need > width)
                    report(t, QStringLiteral("footer of %1").arg(title), footer, need, width);
            }
        }
    }

    // Each node of a list or tree within its column's part of the view; a node that shows its
    // text as a tool tip is not cut.
    void tree(const QTreeView *t)
    {
        const QAbstractItemModel *model = t->model();
        if (!model)
            return;
        const int cellMargin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        // The count is shared by every level of the walk, so at most about 100 rows are visited in
        // total, in depth-first order.
        int seen = 0;
        const std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
            for (int r = 0; r < model->rowCount(parent) && seen < 100; ++r, ++seen) {
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    if (t->isColumnHidden(c))
                        continue;
                    const QModelIndex index = model->index(r, c, parent);
                    const QString text = index.data(Qt::DisplayRole).toString();
                    if (text.isEmpty() || !index.data(Qt::ToolTipRole).toString().isEmpty())
                        continue;
                    // Only the first column is indented: one indentation per depth level, plus one
                    // more when the root is decorated. For example, 20 px at depth 1 with root
                    // decoration gives 40 px.
                    const int indent = c == 0 ? t->indentation() * (depth + (t->rootIsDecorated() ? 1 : 0)) : 0;
                    // The room also ends at the viewport's right edge, so a column running past
                    // the visible area counts only its seen part.
                    const int have = qMin(t->columnWidth(c), t->viewport()->width() - t->columnViewportPosition(c));
                    const int need = advance(t->fontMetrics(), text) + cellMargin + indent;
                    if (need > have)
                        report(t, QStringLiteral("node"), text, need, have);
                }
                const QModelIndex first = model->index(r, 0, parent);
                // Only expanded nodes are descended into, since collapsed children are not on
                // screen.
                if (t->isExpanded(first))
                    walk(first, depth + 1);
            }
        };
        walk(QModelIndex(), 0);
    }

    void run()
    {
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        // The window itself is checked too, ahead of its children.
        widgets.prepend(window);
        for (QWidget *w : widgets) {
            // Keeps the window itself and plain children, and skips any child that is its own
            // window, such as a dialog or popup.
            if (!w->isVisibleTo(window) || w->isWindow() != (w == window) || passOver(w, window))
                continue;
            // Each widget gets exactly one check, the first whose type matches, and types with no
            // check are ignored.
            if (auto *l = qobject_cast<QLabel *>(w))
                label(l);
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                button(b);
            else if (auto *g = qobject_cast<QGroupBox *>(w)) {
                const QString title = withoutMnemonic(g->title());
                // Group titles need 16 px beyond the text for the frame around the title.
                fits(g, QStringLiteral("group title"), title, advance(g->fontMetrics(), title) + 16);
            } else if (auto *c = qobject_cast<QComboBox *>(w))
                combo(c);
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                edit(e);
            else if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
                spin(s);
            else if (auto *t = qobject_cast<QTableView *>(w))
                table(t);
            else if (auto *t = qobject_cast<QTreeView *>(w))
                tree(t);
        }
    }
};

} // namespace

// An empty list means every checked text fits.
QStringList cutTexts(QWidget *window)
{
    Checker checker{window, {}};
    checker.run();
    return checker.cut;
}
