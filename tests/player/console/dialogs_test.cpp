#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include "player/base/player_state.h"
#include "player/console/about_box.h"
#include "player/console/save_query_window.h"
#include "player/widgets/caption_panel.h"
#include "support/core_fixture.h"

namespace {

class DialogsTest : public CoreTest {};

}  // namespace

TEST_F(DialogsTest, AboutBoxRowsAreFilledAtEachShowing) {
    copyText(ps.versionText, " v1.2.3.4");
    int versionAsked = 0;
    AboutBox about(nullptr, [&] {
        ++versionAsked;
        return QString("TVideoGrabber test surface");
    });
    EXPECT_EQ(about.windowTitle(), "About Video Player");
    for (int showing = 1; showing <= 2; ++showing) {
        QTimer::singleShot(0, &about, [&] { QTest::mouseClick(about.closeButton, Qt::LeftButton); });
        EXPECT_EQ(about.exec(), QDialog::Accepted);
        EXPECT_EQ(about.titleRow->text(), "Video Player Program  v1.2.3.4");
        EXPECT_EQ(about.websiteRow->text(), "www.quilsoftware.com");
        EXPECT_EQ(about.blankRow4->text(), "");
        EXPECT_EQ(about.surfaceVersionRow->text(), "TVideoGrabber test surface");
        EXPECT_TRUE(about.hiddenRow7->isHidden());
        EXPECT_EQ(versionAsked, showing);
    }
}

TEST_F(DialogsTest, SaveQueryCountsDownAndSavesByItself) {
    SaveQueryWindow query(nullptr);
    EXPECT_EQ(query.countdownCaption->caption(), "Save Settings, Auto Save In 10 Seconds");
    std::vector<QString> texts;
    // The test plays the seconds itself instead of waiting for them.
    QTimer::singleShot(0, &query, [&] {
        query.countdownTimer->stop();
        for (int second = 0; second < 10; ++second) {
            query.countDown();
            texts.push_back(query.countdownCaption->caption());
        }
    });
    EXPECT_EQ(query.exec(), QDialog::Accepted);
    EXPECT_EQ(ps.saveQueryAnswer, 1);
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0], "Save Settings?, Auto Saving In 9 Seconds");
    EXPECT_EQ(texts[8], "Save Settings?, Auto Saving In 1 Seconds");
    EXPECT_EQ(texts[9], "Auto Saving");
    EXPECT_FALSE(query.countdownTimer->isActive());
}

TEST_F(DialogsTest, SaveQueryAnswersByButtonAndIgnoresEscapeAndClose) {
    struct Case {
        bool save;
        int result;
        int answer;
    } cases[] = {{true, QDialog::Accepted, 1}, {false, QDialog::Rejected, 0}};
    for (const Case& c : cases) {
        SaveQueryWindow query(nullptr);
        QTimer::singleShot(0, &query, [&] {
            QTest::keyClick(&query, Qt::Key_Escape);
            query.close();
            EXPECT_TRUE(query.isVisible()) << "only Save, Cancel or the countdown end the query";
            QTest::mouseClick(c.save ? query.saveButton : query.cancelButton, Qt::LeftButton);
        });
        EXPECT_EQ(query.exec(), c.result);
        EXPECT_EQ(ps.saveQueryAnswer, c.answer);
        EXPECT_FALSE(query.countdownTimer->isActive());
    }
}
