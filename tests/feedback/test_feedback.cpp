#include <QFile>
#include <QSettings>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>
#include <cmath>

#include "app/settingsfile.h"
#include "dialogsession.h"
#include "feedback/feedbacksettings.h"
#include "feedback/verdictsound.h"
#include "res/resource.h"

namespace {
// The samples of a 16-bit mono PCM WAV file, after its header is checked.
std::vector<int> Samples(const QString &path, int *rate)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray b = file.readAll();
    EXPECT_GT(b.size(), 44);
    if (b.size() <= 44)
        return {};
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u16(34), 16); // bits
    EXPECT_EQ(b.mid(36, 4), "data");
    EXPECT_EQ(u32(40) + 44, quint32(b.size()));
    *rate = int(u32(24));
    std::vector<int> samples;
    for (int at = 44; at + 1 < b.size(); at += 2)
        samples.push_back(qFromLittleEndian<qint16>(b.constData() + at));
    return samples;
}

// Runs of sound between stretches of silence: their count, and the mean pitch over them.
struct Bursts {
    int count = 0;
    double hertz = 0;
    double seconds = 0;
};
Bursts Analyse(const std::vector<int> &samples, int rate)
{
    Bursts out;
    const int quiet = rate / 50; // 20 ms without sound separates two tones
    int silentFor = quiet, crossings = 0, sounding = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool loud = std::abs(samples[i]) > 200;
        if (loud && silentFor >= quiet)
            ++out.count;
        silentFor = loud ? 0 : silentFor + 1;
        if (silentFor < quiet) {
            ++sounding;
            if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        }
    }
    out.seconds = double(samples.size()) / rate;
    out.hertz = sounding ? crossings / 2.0 / (double(sounding) / rate) : 0;
    return out;
}

TEST(VerdictTones, AShortHighToneForOkAndALowDoubleToneForNg)
{
    EXPECT_EQ(ToneForVerdict("OK"), VerdictTone::Ok);
    EXPECT_EQ(ToneForVerdict("NG"), VerdictTone::Ng);
    for (const char *other : {"", "ok", "passed"})
        EXPECT_EQ(ToneForVerdict(other), VerdictTone::None) << other;
    EXPECT_TRUE(ToneResource(VerdictTone::None).isEmpty());

    int okRate = 0, ngRate = 0;
    const std::vector<int> okSamples = Samples(ToneResource(VerdictTone::Ok), &okRate);
    const std::vector<int> ngSamples = Samples(ToneResource(VerdictTone::Ng), &ngRate);
    const Bursts ok = Analyse(okSamples, okRate);
    const Bursts ng = Analyse(ngSamples, ngRate);
    EXPECT_EQ(ok.count, 1);
    EXPECT_EQ(ng.count, 2);
    EXPECT_GT(ok.hertz, 1000);
    EXPECT_LT(ng.hertz, 500);
    EXPECT_LT(ok.seconds, 0.3);
    EXPECT_LT(ng.seconds, 0.6);
}

TEST(VerdictTones, BothLoadAsSoundEffects)
{
    // Loading needs no audio output; what loads here plays wherever there is one.
    for (VerdictTone tone : {VerdictTone::Ok, VerdictTone::Ng}) {
        QSoundEffect effect;
        effect.setSource(QUrl("qrc" + ToneResource(tone)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return effect.status() != QSoundEffect::Loading; }, 60000));
        EXPECT_EQ(effect.status(), QSoundEffect::Ready) << ToneResource(tone).toStdString();
    }
}

TEST(FeedbackSettingsFile, DefaultsTruthValuesAndNonsense)
{
    struct Case {
        QVariant sound, onSave;
        bool wantSound, wantOnSave;
    } cases[] = {
        {QVariant(), QVariant(), true, true},
        {"false", "true", false, true},
        {"0", "off", false, false},
        {"yes", "No", true, false},
        {"loud", "", true, true}, // not truth values: the defaults stay
    };
    for (const Case &c : cases) {
        {
            QSettings settings(kSettingsOrganization, kSettingsApplication);
            settings.clear();
            if (c.sound.isValid())
                settings.setValue("feedback/sound", c.sound);
            if (c.onSave.isValid())
                settings.setValue("report/on_save", c.onSave);
        }
        const FeedbackSettings s = FeedbackSettings::Load();
        EXPECT_EQ(s.sound, c.wantSound) << c.sound.toString().toStdString();
        EXPECT_EQ(s.reportOnSave, c.wantOnSave) << c.onSave.toString().toStdString();
    }
    QSettings(kSettingsOrganization, kSettingsApplication).clear();
}

class Progress : public DialogSession {
protected:
    void Judge(int row, const QString &value)
    {
        dlg.m_nCurRow = row;
        dlg.ShowRow();
        TypeEnter(IDC_ACT_VALUE, value);
    }
};

TEST_F(Progress, TitleAndToneFollowLoadVerdictsAndClearData)
{
    EXPECT_EQ(dlg.windowTitle(), "Ketrin");
    OpenWorkbook(Make("lot 7.xls"));
    // V3 comes with a verdict of its own
    EXPECT_EQ(dlg.windowTitle(), "Ketrin - lot 7.xls - no board - 1/4 measured, 1 NG - FAIL");
    EXPECT_TRUE(dlg.tones.empty());

    struct Step {
        int row;
        const char *value;
        VerdictTone tone;
        const char *title;
    } steps[] = {
        {0, "4.8", VerdictTone::Ok, "Ketrin - lot 7.xls - 2/4 measured, 1 NG - FAIL"},
        {2, "9", VerdictTone::Ng, "Ketrin - lot 7.xls - 2/4 measured, 1 NG - FAIL"}, // NG again
        {1, "ABC", VerdictTone::Ok, "Ketrin - lot 7.xls - 3/4 measured, 1 NG - FAIL"},
        {3, "5", VerdictTone::Ng, "Ketrin - lot 7.xls - 4/4 measured, 2 NG - FAIL"},
        {2, "5", VerdictTone::Ok, "Ketrin - lot 7.xls - 4/4 measured, 1 NG - FAIL"},  // NG made good
    };
    std::vector<VerdictTone> expected;
    for (const Step &s : steps) {
        Judge(s.row, s.value);
        expected.push_back(s.tone);
        EXPECT_EQ(dlg.tones, expected) << s.row << " " << s.value;
        EXPECT_EQ(dlg.windowTitle(), s.title) << s.row << " " << s.value;
    }

    // Without the sound the title still follows, and no tone is chosen.
    dlg.m_feedbackSettings.sound = false;
    Judge(0, "9");
    EXPECT_EQ(dlg.tones.size(), expected.size());
    EXPECT_EQ(dlg.windowTitle(), "Ketrin - lot 7.xls - 4/4 measured, 2 NG - FAIL");

    // The real output, or its absence, says nothing.
    dlg.m_feedbackSettings.sound = true;
    dlg.realTones = true;
    Judge(0, "4.8");
    Judge(3, "7");
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("; ").toStdString();
    EXPECT_TRUE(dlg.errors.isEmpty()) << dlg.errors.join("; ").toStdString();

    dlg.saveAnswers = {CInspectionDlg::SaveAnswer::Discard};
    dlg.m_ctlClearData->click();
    EXPECT_EQ(dlg.windowTitle(), "Ketrin");
}

TEST_F(Progress, RestoredResultsCountInTheTitleAndPlayNoTone)
{
    const QString path = Make("restore.xls");
    {
        // A run that ends with unsaved results, as a crash would end it: they stay in the journal.
        TestDlg first;
        first.openAnswers = {path};
        first.m_ctlOpenFile->click();
        ASSERT_TRUE(first.m_bFileOpen) << first.errors.join("; ").toStdString();
        for (auto [row, value] : {std::pair{0, "4.8"}, std::pair{3, "5"}}) {
            first.m_nCurRow = row;
            first.ShowRow();
            first.m_strActValue = value;
            first.EnterActValue();
        }
        ASSERT_EQ(first.windowTitle(), "Ketrin - restore.xls - 3/4 measured, 2 NG - FAIL");
        ASSERT_TRUE(first.m_bUnsaved);
    }
    dlg.restoreAnswers = {CInspectionDlg::RestoreAnswer::Restore};
    OpenWorkbook(path);
    ASSERT_EQ(dlg.restoreAsked.size(), 1);
    EXPECT_EQ(dlg.m_table.Row(3).result, "NG");
    EXPECT_EQ(dlg.windowTitle(), "Ketrin - restore.xls - 3/4 measured, 2 NG - FAIL");
    EXPECT_TRUE(dlg.tones.empty());
}
}
