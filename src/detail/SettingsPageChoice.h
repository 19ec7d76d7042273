#pragma once

#include <QList>
#include <QString>

#include <array>

// Which page and which side panels the settings window shows. Kept apart from the widgets
// so the rules can be followed without a window.
//
// The window has four page buttons (control1, control6, control0, control4), ten side panels
// sm0..sm9 and twelve pages; page n (0..9) belongs to panel smN, pages 10 and 11 (the template
// catalogue) to none. A button shows its group of panels and then the page its sender names.
class SettingsPageChoice
{
public:
    static constexpr int PageCount = 12;
    static constexpr int PanelCount = 10;
    // The page buttons, from the left, by the digit their name ends in.
    static constexpr std::array<int, 4> Buttons{1, 6, 0, 4};

    enum class SenderKind { Panel, Other };

    // The page a sender's name stands for: the third character of a side panel's name
    // ("sm5" -> 5), the last character of anything else ("control6" -> 6, "xt2" -> 2).
    // -1 when that character is not a digit.
    static int pageOfSender(const QString &name, SenderKind kind);
    // The side panels a page button shows, from the top.
    static QList<int> groupOf(int button);
    // The page button whose group holds the page's panel; pages 10 and 11 count with the
    // template pages (control6). -1 for a page that does not exist.
    static int buttonOfPage(int page);

    // What choosing a page asks of the window besides showing it.
    struct Steps
    {
        bool reloadOffsets = false;      // page 3: the print offsets from the table
        bool focusDistrictGrid = false;  // page 9: the district grid takes the focus
    };

    // A button's click: its group becomes the visible panels.
    void openGroup(int button);
    // Shows the page (0..11); an unknown page changes nothing and asks for nothing.
    Steps choose(int page);

    int page() const { return m_page; }
    int group() const { return m_group; }
    bool panelVisible(int panel) const;
    // The highlighted panel: the one of the shown page (none for pages 10 and 11).
    bool panelChosen(int panel) const { return panel == m_page && panel < PanelCount; }
    // The template popup's "派送范围同步": on with page 6, off with any page but 3, 6 and 9.
    bool syncItemEnabled() const { return m_syncItem; }

private:
    int m_page = 0;
    int m_group = -1;
    bool m_syncItem = false;
};
