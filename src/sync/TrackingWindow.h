#pragma once

#include <QDialog>

// Follows the shipped parcels and turns them into SMS jobs.
class TrackingWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TrackingWindow(QWidget *parent = nullptr);
    // Reloads the list of logistics states.
    void N7Click();
};
