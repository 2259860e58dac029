// CaptionPanel: a caption panel with a background colour and a raised or lowered
// border, its text centred. Status lines and splash titles are made of these.
#pragma once

#include <QFrame>
#include <QLabel>

#include "player/base/colors.h"

class CaptionPanel : public QLabel {
    Q_OBJECT
public:
    enum class Border { Raised, Lowered };

    explicit CaptionPanel(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return text(); }
    void setBackgroundColor(BgrColor color);
    BgrColor backgroundColor() const { return background_; }
    void setBorder(Border border);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    BgrColor background_ = kButtonFace;
};

// A 0x00BBGGRR colour as Qt sees it.
QColor toQColor(BgrColor color);
