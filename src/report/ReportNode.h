#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// One node of a template file, kept exactly as read: elements with their attributes in file order,
// and any text, CDATA, comment or processing instruction between them. The engine reads the parts it
// understands through typed views (ReportElement) and never drops the rest, so saving writes back
// everything that was loaded.
class ReportNode
{
public:
    enum class Kind { Element, Text, CData, Comment, ProcessingInstruction };

    explicit ReportNode(Kind kind = Kind::Element, QString name = {});

    Kind kind() const { return m_kind; }
    // Element tag name, or the target of a processing instruction.
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // Character data of text, CDATA, comment and processing-instruction nodes.
    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    bool hasAttribute(const QString &name) const { return indexOf(name) >= 0; }
    QString attribute(const QString &name, const QString &fallback = {}) const;
    // Replaces the value in place (keeping the attribute's position) or appends a new attribute.
    void setAttribute(const QString &name, const QString &value);
    void removeAttribute(const QString &name);
    const QList<std::pair<QString, QString>> &attributes() const { return m_attributes; }

    ReportNode *parent() const { return m_parent; }
    int childCount() const { return int(m_children.size()); }
    ReportNode *child(int i) const { return m_children[size_t(i)].get(); }
    // Element children only, in order.
    QList<ReportNode *> elements() const;
    ReportNode *appendChild(std::unique_ptr<ReportNode> node);
    ReportNode *appendElement(const QString &name);
    // Inserts before the child at index (at the end when index is childCount()).
    ReportNode *insertChild(int index, std::unique_ptr<ReportNode> node);
    // The position of a direct child, or -1.
    int indexOfChild(const ReportNode *node) const;
    std::unique_ptr<ReportNode> takeChild(ReportNode *node);
    std::unique_ptr<ReportNode> clone() const;

    // Depth-first visit of this node and every element below it.
    template <typename F>
    void forEachElement(F &&f)
    {
        if (m_kind == Kind::Element)
            f(this);
        for (auto &c : m_children)
            c->forEachElement(f);
    }

private:
    qsizetype indexOf(const QString &name) const;
    void rebuildIndex();

    Kind m_kind;
    QString m_name;
    QString m_text;
    QList<std::pair<QString, QString>> m_attributes;
    // Name -> position, kept only for elements with many attributes, so that looking one up (and
    // so reading a file) stays linear in their number.
    std::unique_ptr<QHash<QString, qsizetype>> m_index;
    std::vector<std::unique_ptr<ReportNode>> m_children;
    ReportNode *m_parent = nullptr;
};

// Reading and writing node trees as XML. The reader refuses document type declarations (so no entity,
// internal or external, is ever expanded), data over maxBytes, nesting deeper than a sane limit, and
// bytes that are not valid in a declared legacy encoding, including UTF-8 text declared as one such
// as gbk, which would otherwise load as mojibake. Stray bytes in a file declared UTF-8 (or declaring
// nothing) are read in the file's Windows code page (see decodeStrayBytes), with a warning that says
// where. Namespace declarations and prefixed names are kept as plain attributes and names.
namespace ReportXml {
constexpr qint64 DefaultMaxBytes = 32 * 1024 * 1024;
std::unique_ptr<ReportNode> parse(const QByteArray &data, QString *error, qint64 maxBytes = DefaultMaxBytes,
                                  QStringList *warnings = nullptr);
// Writes UTF-8 with an XML declaration, keeping the whitespace that was read (nothing is
// re-indented, so a file read and written again does not grow). Empty with error set when the tree
// holds characters XML cannot carry.
QByteArray write(const ReportNode &root, QString *error = nullptr);
} // namespace ReportXml
