#include "report/designer/DesignerDocument.h"

#include <QFileInfo>
#include <QUndoCommand>

#include <cmath>
#include <vector>

namespace {

// ---- attribute edits

class AttributeCommand : public QUndoCommand
{
public:
    struct Edit
    {
        ReportNode *node = nullptr;
        QString name;
        std::optional<QString> value;
        bool had = false;
        QString old;
    };

    AttributeCommand(std::vector<Edit> edits, const QString &text, QUndoCommand *parent = nullptr)
        : QUndoCommand(text, parent), m_edits(std::move(edits))
    {
    }

    void redo() override
    {
        for (Edit &e : m_edits) {
            e.had = e.node->hasAttribute(e.name);
            e.old = e.node->attribute(e.name);
            if (e.value)
                e.node->setAttribute(e.name, *e.value);
            else
                e.node->removeAttribute(e.name);
        }
    }

    void undo() override
    {
        // In reverse, so an attribute added by this command is the last one again when removed and
        // the others keep their places.
        for (auto it = m_edits.rbegin(); it != m_edits.rend(); ++it) {
            if (it->had)
                it->node->setAttribute(it->name, it->old);
            else
                it->node->removeAttribute(it->name);
        }
    }

private:
    std::vector<Edit> m_edits;
};

// Collects attribute edits, leaving out those that would not change anything and keeping one edit
// per element and attribute.
class EditList
{
public:
    void set(ReportNode *node, const QString &name, const std::optional<QString> &value)
    {
        for (AttributeCommand::Edit &e : m_edits)
            if (e.node == node && e.name == name) {
                e.value = value;
                return;
            }
        m_edits.push_back({node, name, value});
    }

    // A number in report units, written only when it differs from what the attribute holds.
    void setNumber(const ReportElement &e, const QString &name, double value)
    {
        if (!std::isfinite(value) || std::abs(value - e.number(name)) < 1e-7)
            return;
        set(e.node(), name, DesignerUnits::text(value));
    }

    std::vector<AttributeCommand::Edit> take()
    {
        std::vector<AttributeCommand::Edit> out;
        for (AttributeCommand::Edit &e : m_edits) {
            const bool has = e.node->hasAttribute(e.name);
            if (e.value ? (has && e.node->attribute(e.name) == *e.value) : !has)
                continue;
            out.push_back(std::move(e));
        }
        m_edits.clear();
        return out;
    }

private:
    std::vector<AttributeCommand::Edit> m_edits;
};

// ---- element edits
//
// An element travels with the indentation text in front of it, so taking it out or putting it in
// leaves the file laid out as before. A span is a run of nodes that one command took out of (or
// put into) one parent at one position.

struct Span
{
    ReportNode *parent = nullptr;
    int index = 0;
    std::vector<ReportNode *> nodes;                // in order, while in the tree or held
    std::vector<std::unique_ptr<ReportNode>> held;  // the nodes while out of the tree

    std::unique_ptr<ReportNode> &slot(ReportNode *node)
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == node)
                return held[i];
        Q_UNREACHABLE();
    }
};

bool isIndent(const ReportNode *n)
{
    return n && n->kind() == ReportNode::Kind::Text && n->text().trimmed().isEmpty();
}

std::unique_ptr<ReportNode> textNode(const QString &text)
{
    auto n = std::make_unique<ReportNode>(ReportNode::Kind::Text);
    n->setText(text);
    return n;
}

// Takes the span's nodes out of the tree.
void lift(Span &span)
{
    span.index = span.parent->indexOfChild(span.nodes.front());
    span.held.clear();
    for (ReportNode *n : span.nodes)
        span.held.push_back(span.parent->takeChild(n));
}

// Puts the span's nodes back where they were taken from.
void restore(Span &span)
{
    int i = span.index;
    for (auto &n : span.held)
        span.parent->insertChild(i++, std::move(n));
    span.held.clear();
}

// The element with the indentation in front of it, still in the tree.
Span spanOf(ReportNode *element)
{
    Span span;
    span.parent = element->parent();
    const int i = span.parent->indexOfChild(element);
    if (i > 0 && isIndent(span.parent->child(i - 1)))
        span.nodes.push_back(span.parent->child(i - 1));
    span.nodes.push_back(element);
    return span;
}

// Nodes that put element after parent's last element, indented like its siblings; not yet in the
// tree (restore() puts them in).
Span appendSpan(ReportNode *parent, std::unique_ptr<ReportNode> element)
{
    Span span;
    span.parent = parent;
    const QList<ReportNode *> siblings = parent->elements();
    if (!siblings.isEmpty()) {
        const int last = parent->indexOfChild(siblings.last());
        span.index = last + 1;
        if (last > 0 && isIndent(parent->child(last - 1)))
            span.held.push_back(textNode(parent->child(last - 1)->text()));
        span.held.push_back(std::move(element));
    } else if (parent->childCount() > 0) {
        // Only text inside, such as the indentation before the closing tag.
        span.index = 0;
        if (isIndent(parent->child(0)))
            span.held.push_back(textNode(parent->child(0)->text() + QStringLiteral("  ")));
        span.held.push_back(std::move(element));
    } else {
        // An empty element: open it, indented one step further than the parent itself.
        span.index = 0;
        ReportNode *grand = parent->parent();
        const int at = grand ? grand->indexOfChild(parent) : -1;
        const QString outer = at > 0 && isIndent(grand->child(at - 1)) ? grand->child(at - 1)->text() : QString();
        if (!outer.isEmpty())
            span.held.push_back(textNode(outer + QStringLiteral("  ")));
        span.held.push_back(std::move(element));
        if (!outer.isEmpty())
            span.held.push_back(textNode(outer));
    }
    for (const auto &n : span.held)
        span.nodes.push_back(n.get());
    return span;
}

class InsertCommand : public QUndoCommand
{
public:
    InsertCommand(ReportNode *parent, std::unique_ptr<ReportNode> element, const QString &text,
                  QUndoCommand *parentCommand = nullptr)
        : QUndoCommand(text, parentCommand), m_element(element.get()), m_span(appendSpan(parent, std::move(element)))
    {
    }
    ReportNode *element() const { return m_element; }
    void redo() override { restore(m_span); }
    void undo() override { lift(m_span); }

private:
    ReportNode *m_element;
    Span m_span;
};

class RemoveCommand : public QUndoCommand
{
public:
    RemoveCommand(ReportNode *element, const QString &text, QUndoCommand *parent = nullptr)
        : QUndoCommand(text, parent), m_span(spanOf(element))
    {
    }
    void redo() override { lift(m_span); }
    void undo() override { restore(m_span); }

private:
    Span m_span;
};

// Takes an element from one parent and puts it at the end of another.
class MoveCommand : public QUndoCommand
{
public:
    MoveCommand(ReportNode *element, ReportNode *newParent, const QString &text, QUndoCommand *parent = nullptr)
        : QUndoCommand(text, parent), m_element(element), m_newParent(newParent), m_from(spanOf(element))
    {
    }

    void redo() override
    {
        lift(m_from);
        std::unique_ptr<ReportNode> element = std::move(m_from.slot(m_element));
        if (!m_placed) {
            m_to = appendSpan(m_newParent, std::move(element));
            m_placed = true;
        } else {
            m_to.slot(m_element) = std::move(element);
        }
        restore(m_to);
    }

    void undo() override
    {
        lift(m_to);
        m_from.slot(m_element) = std::move(m_to.slot(m_element));
        restore(m_from);
    }

private:
    ReportNode *m_element;
    ReportNode *m_newParent;
    Span m_from;
    Span m_to;
    bool m_placed = false;
};

const QString &kLeft = DesignerAttribute::Left;
const QString &kTop = DesignerAttribute::Top;
const QString &kWidth = DesignerAttribute::Width;
const QString &kHeight = DesignerAttribute::Height;
const QString &kName = DesignerAttribute::Name;

} // namespace

DesignerDocument::DesignerDocument(QObject *parent) : QObject(parent)
{
    connect(&m_undo, &QUndoStack::indexChanged, this, &DesignerDocument::afterStackChange);
    connect(&m_undo, &QUndoStack::cleanChanged, this, [this](bool clean) { Q_EMIT modifiedChanged(!clean); });
    m_template = ReportTemplate::createDefault();
}

// The undo stack is declared after the template, so its commands, which point into the tree, go
// first. Its signals must not reach this document while the members go away: its destructor
// clears it, which reports a change.
DesignerDocument::~DesignerDocument()
{
    disconnect(&m_undo, nullptr, this, nullptr);
}

// ---- file

void DesignerDocument::replaceTemplate(ReportTemplate tpl, const QString &path)
{
    m_selection.clear();
    m_undo.clear(); // before the tree its commands point into goes away
    m_template = std::move(tpl);
    m_path = path;
    m_page = 0;
    Q_EMIT templateReplaced();
    Q_EMIT changed();
    Q_EMIT pageChanged();
    Q_EMIT selectionChanged();
    Q_EMIT fileChanged();
}

void DesignerDocument::newTemplate()
{
    replaceTemplate(ReportTemplate::createDefault(), QString());
}

bool DesignerDocument::open(const QString &path, QString *error)
{
    ReportTemplate tpl;
    QString why;
    if (!tpl.load(path, &why)) {
        if (error)
            *error = why;
        return false;
    }
    replaceTemplate(std::move(tpl), QFileInfo(path).absoluteFilePath());
    return true;
}

bool DesignerDocument::save(QString *error)
{
    if (m_path.isEmpty()) {
        if (error)
            *error = QStringLiteral("模板还没有文件名");
        return false;
    }
    return saveAs(m_path, error);
}

bool DesignerDocument::saveAs(const QString &path, QString *error)
{
    if (!m_template.save(path, error))
        return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute != m_path) {
        m_path = absolute;
        Q_EMIT fileChanged();
    }
    m_undo.setClean();
    return true;
}

// ---- pages and selection

void DesignerDocument::setPageIndex(int index)
{
    const int count = int(pages().size());
    index = count == 0 ? 0 : qBound(0, index, count - 1);
    if (index == m_page)
        return;
    m_page = index;
    setSelection({});
    Q_EMIT pageChanged();
}

ReportElement DesignerDocument::page() const
{
    return pages().value(m_page);
}

QList<ReportElement> DesignerDocument::selectedObjects() const
{
    QList<ReportElement> out;
    for (const ReportElement &e : m_selection)
        if (!e.isBand())
            out.append(e);
    return out;
}

bool DesignerDocument::attached(const ReportElement &e) const
{
    ReportNode *n = e.node();
    while (n && n->parent())
        n = n->parent();
    return n && n == m_template.document();
}

bool DesignerDocument::onShownPage(const ReportElement &e) const
{
    if (!e || !(e.isBand() || e.isObject()) || !attached(e))
        return false;
    const ReportElement shown = page();
    const ReportElement parent = e.parent();
    return parent == shown || (parent.isBand() && parent.parent() == shown && e.isObject());
}

void DesignerDocument::setSelection(const QList<ReportElement> &elements)
{
    QList<ReportElement> keep;
    for (const ReportElement &e : elements)
        if (onShownPage(e) && !keep.contains(e))
            keep.append(e);
    if (keep == m_selection)
        return;
    m_selection = keep;
    Q_EMIT selectionChanged();
}

void DesignerDocument::afterStackChange()
{
    // An undo may have taken away a page, a band or an object that was selected.
    const int count = int(pages().size());
    if (m_page >= count && count > 0) {
        m_page = count - 1;
        Q_EMIT pageChanged();
    }
    Q_EMIT changed();
    setSelection(m_selection);
}

// ---- edits

bool DesignerDocument::changeAttributes(const QList<DesignerAttributeChange> &changes, const QString &text)
{
    EditList list;
    for (const DesignerAttributeChange &c : changes)
        if (c.element && attached(c.element))
            list.set(c.element.node(), c.name, c.value);
    auto edits = list.take();
    if (edits.empty())
        return false;
    m_undo.push(new AttributeCommand(std::move(edits), text));
    return true;
}

bool DesignerDocument::setRects(const QList<std::pair<ReportElement, QRectF>> &rects, const QString &text)
{
    EditList list;
    for (const auto &[e, r] : rects) {
        if (!e || !attached(e))
            continue;
        list.setNumber(e, kLeft, r.left());
        list.setNumber(e, kTop, r.top());
        list.setNumber(e, kWidth, r.width());
        list.setNumber(e, kHeight, r.height());
    }
    auto edits = list.take();
    if (edits.empty())
        return false;
    m_undo.push(new AttributeCommand(std::move(edits), text));
    return true;
}

bool DesignerDocument::moveObjects(const QList<ReportElement> &objects, const QPointF &delta, bool intoBands)
{
    const DesignerPageGeometry geo = geometry();
    const QString text = QStringLiteral("移动");
    auto command = std::make_unique<QUndoCommand>(text);
    EditList list;
    for (const ReportElement &e : objects) {
        if (!e.isObject() || !onShownPage(e))
            continue;
        const ReportElement parent = e.parent();
        const QRectF onPaper = geo.rectOf(e);
        const QPointF target = onPaper.topLeft() + delta;
        ReportElement band = parent;
        if (intoBands && parent.isBand()) {
            const ReportElement over = geo.bandAt(target);
            if (over && over != parent)
                band = over;
        }
        const QPointF origin = geo.originOf(band);
        if (band != parent)
            new MoveCommand(e.node(), band.node(), text, command.get());
        list.setNumber(e, kLeft, target.x() - origin.x());
        list.setNumber(e, kTop, target.y() - origin.y());
    }
    auto edits = list.take();
    if (!edits.empty())
        new AttributeCommand(std::move(edits), text, command.get());
    if (command->childCount() == 0)
        return false;
    m_undo.push(command.release());
    return true;
}

bool DesignerDocument::setFieldMm(const QList<ReportElement> &elements, const QString &attribute, double mm)
{
    if (attribute != kLeft && attribute != kTop && attribute != kWidth && attribute != kHeight)
        return false;
    const QString value = DesignerUnits::text(DesignerUnits::fromMm(mm));
    QList<DesignerAttributeChange> changes;
    for (const ReportElement &e : elements)
        changes.append({e, attribute, value});
    return changeAttributes(changes, QStringLiteral("设置%1").arg(attribute));
}

QList<ReportElement> DesignerDocument::components() const
{
    // Pages, the data page and everything named below them: bands, objects and data components.
    // Lists such as Datasets and Variables hold items with names of another kind.
    QList<ReportElement> out;
    for (const ReportElement &top : m_template.report().children()) {
        if (top.kind() != ReportElementKind::Page && top.kind() != ReportElementKind::DataPage)
            continue;
        out.append(top);
        for (const ReportElement &e : top.descendants())
            if (e.node()->hasAttribute(kName))
                out.append(e);
    }
    return out;
}

bool DesignerDocument::isNameFree(const QString &name, const ReportElement &except) const
{
    for (const ReportElement &e : components())
        if (e != except && e.name().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString DesignerDocument::freeName(const QString &base) const
{
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (isNameFree(name))
            return name;
    }
}

bool DesignerDocument::rename(const ReportElement &element, const QString &name, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!element || !attached(element))
        return fail(QStringLiteral("没有选中对象"));
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return fail(QStringLiteral("名称不能为空"));
    if (trimmed == element.name())
        return false;
    if (!isNameFree(trimmed, element))
        return fail(QStringLiteral("名称“%1”已被本模板的其他对象使用；打印按名称取用对象，名称必须唯一").arg(trimmed));
    // A band's children are linked by name: the bands that name it follow the new name.
    QList<DesignerAttributeChange> changes = {{element, kName, trimmed}};
    if (element.isBand())
        for (const ReportElement &e : m_template.allObjects())
            if (e.isBand() && e != element && e.childBandName() == element.name())
                changes.append({e, QStringLiteral("Child"), trimmed});
    return changeAttributes(changes, QStringLiteral("重命名"));
}

ReportElement DesignerDocument::insertElement(const ReportElement &parent, std::unique_ptr<ReportNode> element,
                                              const QString &text)
{
    if (!parent || !element || !attached(parent))
        return {};
    auto *command = new InsertCommand(parent.node(), std::move(element), text);
    const ReportElement added(command->element());
    m_undo.push(command);
    return added;
}

bool DesignerDocument::removeElements(const QList<ReportElement> &elements, const QString &text)
{
    // An element inside another one being removed goes with it.
    QList<ReportElement> roots;
    for (const ReportElement &e : elements) {
        if (!e || !attached(e) || roots.contains(e))
            continue;
        bool inside = false;
        for (ReportElement p = e.parent(); p && !inside; p = p.parent())
            inside = elements.contains(p);
        if (!inside)
            roots.append(e);
    }
    if (roots.isEmpty())
        return false;
    auto command = std::make_unique<QUndoCommand>(text);
    for (const ReportElement &e : roots)
        new RemoveCommand(e.node(), text, command.get());
    m_undo.push(command.release());
    return true;
}

bool DesignerDocument::moveToParent(const ReportElement &object, const ReportElement &newParent, const QString &text)
{
    if (!object || !newParent || !attached(object) || !attached(newParent) || object.parent() == newParent)
        return false;
    for (ReportElement p = newParent; p; p = p.parent())
        if (p == object)
            return false; // not into itself
    m_undo.push(new MoveCommand(object.node(), newParent.node(), text));
    return true;
}
