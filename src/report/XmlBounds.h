#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Bounds on an XML document from outside (a template file, a workbook part, a gateway reply),
// checked on its raw text before or while an XML reader builds anything from it. The stream
// reader keeps an entry per open element, takes time quadratic in the attributes of one element
// and holds every text, attribute value and comment whole, so a few megabytes of hostile markup
// could otherwise take gigabytes or minutes.
//
// A document type declaration is refused outright: the reader would expand the entities it
// declares after the raw text was counted, each reference to up to 4,096 characters of text
// and markup, and no document read here needs one.
//
// Otherwise the scan is lenient: it only counts, and leaves telling well-formed from broken XML
// to the reader. It looks at ASCII characters only, so it reads UTF-8 bytes and UTF-16 text
// alike; readers of bytes in other encodings stop at the reader's own DTD token as well.
//
//   XmlBounds bounds(XmlBounds::Limits{64, 100, 200000, 0});
//   if (!bounds.feed(reply)) ... bounds.problem(), bounds.limit(), bounds.errorText() ...
class XmlBounds
{
public:
    struct Limits
    {
        int maxDepth = 0;       // elements open at once
        int maxAttributes = 0;  // attributes of one element
        qint64 maxNodes = 0;    // elements, attributes, texts, comments, CDATA sections and instructions
        qint64 maxToken = 0;    // units of one text, attribute value, comment, name or section; 0: no bound
    };
    enum class Problem { None, Depth, Attributes, Nodes, Token, Declaration };

    explicit XmlBounds(const Limits &limits) : m_limits(limits) {}

    // Feeds the next piece of the document; false once a bound is passed (and from then on).
    bool feed(QByteArrayView bytes);
    bool feed(QStringView text);

    Problem problem() const { return m_problem; }
    // The bound that was passed (0 for a declaration).
    qint64 limit() const;
    // The problem in the operator's words, e.g. "元素嵌套超过 64 层"; empty while there is none.
    // Token lengths count the units fed: bytes or UTF-16 characters.
    QString errorText() const;
    // The words for a refused document type declaration, for readers that stop at one too.
    static QString declarationText();

private:
    enum class State { Text, Open, StartTag, Value, EndTag, Markup, Comment, CData, Pi };
    template <typename Unit> bool scan(const Unit *data, qsizetype size);
    bool fail(Problem problem);
    bool startNode();

    Limits m_limits;
    Problem m_problem = Problem::None;
    State m_state = State::Text;
    int m_depth = 0;
    int m_attributes = 0;
    qint64 m_nodes = 0;
    qint64 m_token = 0;    // units of the token being read
    bool m_inText = false; // a text node has been counted since the last markup
    char16_t m_quote = 0;  // the quote that ends the attribute value being read
    char16_t m_prev = 0;   // the two units before the current one, for "-->", "]]>", "?>" and "/>"
    char16_t m_prev2 = 0;
};
