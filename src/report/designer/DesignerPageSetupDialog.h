#pragma once

#include "report/designer/DesignerEdits.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

// Page setup of one report page (object name "pageSetupDialog"): paper preset ("paperBox") or
// width and height in mm, orientation, margins in mm, the background picture loaded from a file
// or cleared, and whether it prints. The caller writes the result (setup(), backPicture()).
class DesignerPageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    DesignerPageSetupDialog(const ReportElement &page, DesignerPrompts &prompts, QWidget *parent = nullptr);

    DesignerEdits::PageSetup setup() const;
    bool backPictureChanged() const { return m_backChanged; }
    QImage backPicture() const { return m_back; }
    bool backPicturePrintable() const;

private:
    void presetChosen(int index);
    void showBack();

    DesignerPrompts &m_prompts;
    QComboBox *m_preset;
    QDoubleSpinBox *m_width;
    QDoubleSpinBox *m_height;
    QComboBox *m_orientation;
    QDoubleSpinBox *m_margins[4];
    QLabel *m_backLabel;
    QCheckBox *m_printable;
    QImage m_back;
    bool m_backChanged = false;
};
