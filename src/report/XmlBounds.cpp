/*
 * Counts an XML document's elements, attributes, texts, comments, CDATA sections and instructions,
 * its nesting depth and the length of each token, using a state machine that looks at one unit at
 * a time. Both feed overloads pass their units to the same scan template. All state, including the
 * last two units, lives in members, so a document may arrive in pieces split anywhere. The first
 * bound passed is stored in m_problem, and every later feed returns false; limit() and errorText()
 * report that bound.
 */
#include "report/XmlBounds.h"

#include <limits>

namespace {
bool isQuote(char16_t c) { return c == u'"' || c == u'\''; }
} // namespace

bool XmlBounds::feed(QByteArrayView bytes)
{
    // Reading bytes as unsigned keeps every byte of a UTF-8 multibyte sequence at 0x80 or above,
    // so none of them can be taken for '<', a quote or another ASCII delimiter.
    return scan(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

bool XmlBounds::feed(QStringView text)
{
    return scan(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

qint64 XmlBounds::limit() const
{
    switch (m_problem) {
    case Problem::Depth:
        return m_limits.maxDepth;
    case Problem::Attributes:
        return m_limits.maxAttributes;
    case Problem::Nodes:
        return m_limits.maxNodes;
    case Problem::Token:
        return m_limits.maxToken;
    case Problem::Declaration:
    case Problem::None:
        break;
    }
    return 0;
}

QString XmlBounds::errorText() const
{
    switch (m_problem) {
    case Problem::Depth:
        return QStringLiteral("元素嵌套超过 %1 层").arg(limit());
    case Problem::Attributes:
        return QStringLiteral("一个元素的属性超过 %1 个").arg(limit());
    case Problem::Nodes:
        return QStringLiteral("元素、属性、文字和注释超过 %1 个").arg(limit());
    case Problem::Token:
        return QStringLiteral("一段文字、属性值或注释超过 %1 个字符").arg(limit());
    case Problem::Declaration:
        return declarationText();
    case Problem::None:
        break;
    }
    return {};
}

QString XmlBounds::declarationText() { return QStringLiteral("不接受文档类型声明（DTD）"); }

bool XmlBounds::fail(Problem problem)
{
    m_problem = problem;
    return false;
}

bool XmlBounds::startNode()
{
    // Counts first, then compares: with maxNodes 200000, the 200001st node fails, and fail() makes
    // the whole expression false.
    return ++m_nodes <= m_limits.maxNodes || fail(Problem::Nodes);
}

template <typename Unit> bool XmlBounds::scan(const Unit *data, qsizetype size)
{
    // A passed bound sticks, so later pieces are not scanned at all.
    if (m_problem != Problem::None)
        return false;
    // A maxToken of 0 means no bound, so it becomes the largest qint64, which no counter reaches.
    const qint64 maxToken = m_limits.maxToken > 0 ? m_limits.maxToken : std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = char16_t(data[i]);
        bool ok = true;
        bool tokenUnit = true; // the unit belongs to the token being read
        switch (m_state) {
        case State::Text:
            if (c == u'<') {
                m_state = State::Open;
                m_inText = false;
                m_token = 0;
                tokenUnit = false;
            } else if (!m_inText) {
                m_inText = true;
                ok = startNode();
            }
            break;
        case State::Open:
            if (c == u'/') {
                m_state = State::EndTag;
            } else if (c == u'?') {
                m_state = State::Pi;
                ok = startNode();
            } else if (c == u'!') {
                m_state = State::Markup;
            } else {
                // Any other unit after '<' opens an element one level deeper; its name and the
                // tag's blanks up to the first quote count as one token.
                m_state = State::StartTag;
                m_attributes = 0;
                ok = startNode() && (++m_depth <= m_limits.maxDepth || fail(Problem::Depth));
            }
            break;
        case State::StartTag:
            if (isQuote(c)) {
                m_state = State::Value;
                m_quote = c;
                m_token = 0;
                tokenUnit = false;
                // Each opening quote is one attribute and one node. Attributes are counted per
                // element, reset at the element's '<'.
                ok = (++m_attributes <= m_limits.maxAttributes || fail(Problem::Attributes)) && startNode();
            } else if (c == u'>') {
                if (m_prev == u'/')
                    --m_depth; // an empty element closes at once
                m_state = State::Text;
                m_token = 0;
                tokenUnit = false;
            }
            break;
        case State::Value:
            if (c == m_quote) {
                m_state = State::StartTag;
                m_token = 0;
                tokenUnit = false;
            }
            break;
        case State::EndTag:
            if (c == u'>') {
                // A stray end tag leaves the depth at zero instead of taking it below.
                if (m_depth > 0)
                    --m_depth;
                m_state = State::Text;
                m_token = 0;
                tokenUnit = false;
            }
            break;
        case State::Markup: // right after "<!": a comment, a CDATA section or a declaration
            if (c == u'-') {
                m_state = State::Comment;
                m_token = 0;
                tokenUnit = false;
                ok = startNode();
            } else if (c == u'[') {
                m_state = State::CData;
                m_token = 0;
                tokenUnit = false;
                ok = startNode();
            } else {
                // Anything after "<!" other than '-' or '[', such as DOCTYPE, is refused.
                ok = fail(Problem::Declaration);
            }
            break;
        case State::Comment:
            if (c == u'>' && m_prev == u'-' && m_prev2 == u'-') {
                m_state = State::Text;
                m_token = 0;
                tokenUnit = false;
            }
            break;
        case State::CData:
            if (c == u'>' && m_prev == u']' && m_prev2 == u']') {
                m_state = State::Text;
                m_token = 0;
                tokenUnit = false;
            }
            break;
        case State::Pi:
            if (c == u'>' && m_prev == u'?') {
                m_state = State::Text;
                m_token = 0;
                tokenUnit = false;
            }
            break;
        }
        // Delimiters that switch state are not counted; every other unit adds one to the current
        // token. Example: in <a x='1'/>, "a x=" reaches 4 before the quote resets the count.
        if (ok && tokenUnit && ++m_token > maxToken)
            ok = fail(Problem::Token);
        if (!ok)
            return false;
        // These carry across feeds, so a "-->", "]]>", "?>" or "/>" split between two pieces is
        // still seen.
        m_prev2 = m_prev;
        m_prev = c;
    }
    return true;
}

// Instantiates scan for the two unit types the feed overloads pass.
template bool XmlBounds::scan<unsigned char>(const unsigned char *, qsizetype);
template bool XmlBounds::scan<char16_t>(const char16_t *, qsizetype);
