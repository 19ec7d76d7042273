#pragma once

#include "detail/PrintOffsets.h"

#include <QGroupBox>

#include <array>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QRadioButton;
class Settings;

// The printer choice and print-offset group of the settings window's options page.
//
// lpt1 (waybills) and lpt2 (packing lists) list the installed printers; choosing one stores
// it, a typed name is used by this run's prints only, and an emptied text puts "打印机列表"
// (the default printer) back. The offset edits px1, py1 (and the hidden px2, py2 of the
// packing-list printer, moved when tz2 is chosen) take at most two digits with an optional
// minus; the arrows move the chosen pair by 1 mm, "保存调整" stores all four. A text that is
// not a whole number makes the arrow or the save show an error box naming the edit.
class PrinterOffsetGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit PrinterOffsetGroup(Settings *settings, QWidget *parent = nullptr);

    // The stored offsets into the edits; run whenever the page is shown, so changes not
    // saved are dropped.
    void reloadOffsets();
    const PrintOffsets &offsets() const { return m_offsets; }

private:
    void buildPrinters();
    void buildOffsets();
    void followPrinter(int role);
    void printerTextEdited(int role, const QString &text);
    void offsetEdited(PrintOffsets::Field f, const QString &text);
    // Runs one step of the offsets; an error is shown, the edits show what the offsets hold.
    template<typename Step>
    void offsetStep(Step step);
    void showOffsets();

    Settings *m_settings;
    PrintOffsets m_offsets;
    std::array<QComboBox *, 2> m_printers{};
    std::array<QLineEdit *, PrintOffsets::FieldCount> m_edits{};
    QRadioButton *m_tz2 = nullptr;
    QGridLayout *m_grid = nullptr;
};
