#pragma once

#include <QDialog>

// Imports orders from an Excel workbook; shown modally.
class ExcelImportWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ExcelImportWindow(QWidget *parent = nullptr);
};
