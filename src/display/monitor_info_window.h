// TMonitorInfoForm: lists the monitors as the media surface numbers them.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>

class TMonitorInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TMonitorInfoForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};
