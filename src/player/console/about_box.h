// AboutBox: the program's version, its maker and the media surface's version.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // `surfaceVersion` gives the media surface's version text for the sixth row.
    AboutBox(QWidget* parent, std::function<QString()> surfaceVersion);

    QLabel* titleRow;
    QLabel* copyrightRow;
    QLabel* websiteRow;
    QLabel* blankRow4;
    QLabel* blankRow5;
    QLabel* surfaceVersionRow;
    QLabel* hiddenRow7;
    QPushButton* closeButton;

    void fillRows();
    void closeBox();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitToRows();
    std::function<QString()> surfaceVersion_;
};
