// TMonitorInfoForm: lists the monitors as the media surface numbers them.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>

class TVideoGrabber;

class TMonitorInfoForm : public QDialog {
    Q_OBJECT
public:
    // Lists the monitors as `surface` numbers them.
    TMonitorInfoForm(QWidget* parent, TVideoGrabber* surface);

    QPlainTextEdit* Memo1;

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TVideoGrabber* surface_;
};
