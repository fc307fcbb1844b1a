/*
 * Checks the particle generator and its editor page. Generator tests build controls with Typed,
 * run them through Simulate with a fixed seed so runs repeat, and compare the point lists for each
 * frame, or their sizes from Counts. Other tests call EmissionRate, ReadParticleSettings or
 * ApplyParticleTemplate directly. Page tests drive THYParticlePage widgets through a fixture whose
 * callbacks count applies and change notices, and whose scripted prompts answer file dialogs and
 * record shown messages. The memory test installs a hook and resets it before its last check, so
 * later tests read the real memory figure.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <QSpinBox>
#include <QTest>
#include <QTranslator>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "sources/effect_editor/HYParticles.h"

using namespace glimora;

namespace {

using TFramePoints = std::vector<std::vector<TSmallPoint>>;

// Everything typed, nothing random: start, speeds, no acceleration, no wind.
TParticleControls Typed(const char* X, const char* VX, const char* VY, int32_t Frames)
{
    TParticleControls c;
    // An index of -1 means the typed text is used. StartYIndex 0 picks an item instead, which puts
    // y on the top edge, as the clamping cases show with y0 of 0.
    c.StartXIndex = -1;
    c.StartXText = X;
    c.StartYIndex = 0;
    c.SpeedXIndex = -1;
    c.SpeedXText = VX;
    c.SpeedYIndex = -1;
    c.SpeedYText = VY;
    c.AccX = c.AccY = "0";
    // Direction 3 is the one the gust test uses as calm.
    c.WindDirection = 3;
    // Speed is the emission text. At "1", only one particle appears in the eight-frame hand-worked
    // run.
    c.Speed = "1";
    c.RandomDance = false;
    c.FrameCount = Frames;
    return c;
}

TFramePoints Simulate(TParticleControls C, TRect Area, int32_t Seed = 12345)
{
    THYParticles p;
    // Every random draw comes from the given seed, so two runs with equal controls give equal
    // points.
    p.SeedSource = [Seed] { return Seed; };
    TActionParams params;
    p.GenerateParticles(C, Area, params);
    // Type 12 marks particle frames, and one point list is expected per frame.
    EXPECT_EQ(params.ActionType, 12);
    EXPECT_EQ(params.Frames, C.FrameCount);
    EXPECT_EQ(int32_t(params.Points.size()), C.FrameCount);
    return params.Points;
}

std::vector<size_t> Counts(const TFramePoints& Points)
{
    // Number of live particles in each frame.
    std::vector<size_t> n;
    for (const auto& f : Points)
        n.push_back(f.size());
    return n;
}

}  // namespace

TEST(Particles, EmissionHalvesAndTakesFifths)
{
    struct Case {
        int32_t speed, k, m;
    };
    // Each case is (typed rate, k particles, every m frames). For example, 7 gives 7 every 50
    // frames and 125 gives 5 every 2. Rates of 0 or below fall back to 1 every 50.
    for (const Case& c : {Case{50, 1, 1}, Case{100, 2, 1}, Case{7, 7, 50}, Case{125, 5, 2}, Case{1000, 20, 1},
                          Case{0, 1, 50}, Case{-9, 1, 50}, Case{2, 1, 25}}) {
        int32_t k = 0, m = 0;
        THYParticles::EmissionRate(c.speed, k, m);
        EXPECT_EQ(k, c.k) << c.speed;
        EXPECT_EQ(m, c.m) << c.speed;
    }
    // Particles that never leave show the rate frame by frame.
    TParticleControls c = Typed("1", "0", "0", 52);
    c.Speed = "7";
    // With zero speed nothing leaves the 8x8 area, so the counts add up. At rate 7, frames 0 to 49
    // hold the first 7 and frame 50 adds 7 more.
    std::vector<size_t> n = Counts(Simulate(c, Rect(0, 0, 8, 8)));
    EXPECT_EQ(n[0], 7u);
    EXPECT_EQ(n[49], 7u);
    EXPECT_EQ(n[50], 14u);
    c.Speed = "125";
    n = Counts(Simulate(c, Rect(0, 0, 8, 8)));
    // Rate 125 emits 5 on every second frame starting at frame 0, so the counts go 5, 5, 10, 10,
    // 15.
    EXPECT_EQ((std::vector<size_t>(n.begin(), n.begin() + 5)), (std::vector<size_t>{5, 5, 10, 10, 15}));
    c.Speed = "100";
    n = Counts(Simulate(c, Rect(0, 0, 8, 8)));
    // Rate 100 emits 2 on every frame.
    EXPECT_EQ((std::vector<size_t>(n.begin(), n.begin() + 3)), (std::vector<size_t>{2, 4, 6}));
}

TEST(Particles, HandWorkedRunUntilTheParticleFallsOut)
{
    // x from 3 by 0.5 a frame, y from 0 by 2; halves round to even; y 10 is
    // still inside a 10-high area, 12 is out.
    const TFramePoints p = Simulate(Typed("3", "25", "100", 8), Rect(5, 5, 15, 15));
    // Each point is taken after one step. x goes 3.5 to 4, 4 stays 4, 4.5 rounds to 4, 5 stays 5,
    // and 5.5 rounds to 6. y climbs by 2 to 10, then reaches 12 and leaves, so the last three
    // frames are empty.
    const TFramePoints expected = {{{4, 2}}, {{4, 4}}, {{4, 6}}, {{5, 8}}, {{6, 10}}, {}, {}, {}};
    EXPECT_EQ(p, expected);
}

TEST(Particles, SqrtStartSpeedCarriesAParticleUpThroughTheArea)
{
    TParticleControls c = Typed("0", "0", "0", 100);
    // Start index 1 is the centre and y index 2 the bottom edge, so x is 10 in the 20-wide area
    // and y starts at 101.
    c.StartXIndex = 1;
    c.StartYIndex = 2;
    c.SpeedYIndex = 1;
    c.AccY = "250";
    const TFramePoints p = Simulate(c, Rect(0, 0, 20, 101));
    ASSERT_EQ(p[0].size(), 1u);
    // Already after the first step the particle has moved 4 above the bottom at 101.
    EXPECT_EQ(p[0][0], (TSmallPoint{10, 97}));
    // One particle every 50 frames; the first is the first of each list.
    int16_t top = 1000;
    for (int f = 0; f < 90; ++f) {
        // Rate 1 adds the second particle at frame 50, and the first one stays inside up to frame
        // 89.
        ASSERT_EQ(p[size_t(f)].size(), f < 50 ? 1u : 2u) << f;
        EXPECT_EQ(p[size_t(f)][0].X, 10);
        top = std::min(top, p[size_t(f)][0].Y);
    }
    // The first particle's highest point lies between -2 and the top edge.
    EXPECT_GE(top, -2);
    EXPECT_LE(top, 0);
    // By frame 90 the first particle has left. The second follows the same unrandom path 50 frames
    // behind, so it sits where the first sat at frame 40.
    ASSERT_EQ(p[90].size(), 1u);
    EXPECT_EQ(p[90][0], p[40][0]);
}

TEST(Particles, StartPositionsAreClampedToTheArea)
{
    struct Case {
        int32_t xIndex;
        const char* x;
        int32_t yIndex;
        const char* y;
        int32_t x0, y0;
    };
    // The area is 30x20. Typed values below zero clamp to -1, and values above the size clamp to
    // the width or height. Index 1 picks the centre, y index 0 the top and y index 2 the bottom.
    for (const Case& c : {Case{-1, "-5", -1, "-9", -1, -1}, Case{-1, "99", -1, "99", 30, 20},
                          Case{1, "", 1, "", 15, 10}, Case{1, "", 0, "", 15, 0}, Case{1, "", 2, "", 15, 20},
                          Case{-1, "7", -1, "4", 7, 4}}) {
        TParticleControls t;
        t.StartXIndex = c.xIndex;
        t.StartXText = c.x;
        t.StartYIndex = c.yIndex;
        t.StartYText = c.y;
        THYParticles p;
        p.ReadParticleSettings(t, 30, 20);
        EXPECT_FALSE(p.RandomX);
        EXPECT_EQ(p.X0, c.x0) << c.x;
        EXPECT_EQ(p.Y0, c.y0) << c.y;
    }
    THYParticles p;
    TParticleControls t;
    t.WindPeriod = "5";
    t.WindForce = "20";
    // Default controls leave start and speeds random. Period 5 becomes 250, which is 5 times 50,
    // and force 20 becomes 0.4, which is 20 divided by 50.
    p.ReadParticleSettings(t, 30, 20);
    EXPECT_TRUE(p.RandomX && p.RandomVX && p.RandomVY);
    EXPECT_EQ(p.FWindPeriod, 250);
    EXPECT_FLOAT_EQ(p.FWindForce, 0.4f);
}

TEST(Particles, AGustPeriodOfZeroMeansNoGusts)
{
    TParticleControls c = Typed("50", "0", "1", 300);
    c.Speed = "50";
    c.WindForce = "36";
    TParticleControls calm = c;
    calm.WindDirection = 3;
    c.WindDirection = 1;
    c.WindPeriod = "0";
    const TRect area = Rect(0, 0, 100, 1000);
    // Only the wind settings differ between c and calm, and both use seed 1, so equal points show
    // that period 0 makes direction 1 act like calm.
    EXPECT_EQ(Simulate(c, area, 1), Simulate(calm, area, 1));
    // From this seed the period of 3 brings gusts within the run.
    c.WindPeriod = "3";
    EXPECT_NE(Simulate(c, area, 1), Simulate(calm, area, 1));
}

TEST(Particles, SeededRunsRepeatAndStayInTheTemplatesArea)
{
    TParticleControls c;
    c.FrameCount = 200;
    // Each template runs twice with seed 7. The points must match, and no y may pass the area's
    // height of 30.
    for (int32_t t = 0; t < 3; ++t) {
        ApplyParticleTemplate(t, c);
        const TFramePoints a = Simulate(c, Rect(0, 0, 40, 30), 7);
        EXPECT_EQ(a, Simulate(c, Rect(0, 0, 40, 30), 7)) << t;
        for (const auto& f : a)
            for (const TSmallPoint& s : f)
                EXPECT_LE(s.Y, 30) << t;
    }
}

TEST(Particles, TextThatIsNoNumberChangesNothing)
{
    THYParticles p;
    TActionParams params;
    params.Points = {{{1, 2}}};
    params.ActionType = 3;
    // An empty text, a letter and a value past the 32-bit range each throw before params is
    // written. So the earlier points and action type survive every attempt.
    for (const char* bad : {"", "x", "99999999999"}) {
        TParticleControls c = Typed("1", "0", "0", 5);
        c.AccY = bad;
        EXPECT_THROW(p.GenerateParticles(c, Rect(0, 0, 4, 4), params), EConvertError) << bad;
        EXPECT_EQ(params.Points, (TFramePoints{{{1, 2}}}));
        EXPECT_EQ(params.ActionType, 3);
    }
}

TEST(Particles, TypedNumbersAreTakenUpToWhatTheEffectHolds)
{
    // Positions are 16-bit: an emission of a million is taken as 32767.
    TParticleControls c = Typed("1", "0", "0", 1);
    // The emission text is clamped to 32767, so the single frame holds as many particles as
    // EmissionRate gives for that rate.
    c.Speed = "1000000";
    int32_t k = 0, m = 0;
    THYParticles::EmissionRate(32767, k, m);
    EXPECT_EQ(Counts(Simulate(c, Rect(0, 0, 8, 8))), (std::vector<size_t>{size_t(k)}));
}

TEST(Particles, ParticlesPilingUpStopBeforeMemoryRunsOut)
{
    // Available memory is reported as the import reserve plus 16 MiB. The run of 400 frames at the
    // largest rate is expected to stop with EOutOfMemory and leave params as it was.
    SetAvailableMemoryHook([] { return ImportMemoryReserve + (int64_t(16) << 20); });
    THYParticles p;
    TActionParams params;
    params.Points = {{{1, 2}}};
    TParticleControls c = Typed("1", "0", "0", 400);
    c.Speed = "32767";
    EXPECT_THROW(p.GenerateParticles(c, Rect(0, 0, 8, 8), params), EOutOfMemory);
    // The hook is cleared straight after the call so that no later check or test sees the low
    // figure.
    SetAvailableMemoryHook({});
    EXPECT_EQ(params.Points, (TFramePoints{{{1, 2}}}));
}

TEST(Particles, TemplatesFillTheirControls)
{
    struct Case {
        int32_t x, y, vy;
        const char *accX, *accY, *period, *force, *minX, *minY, *maxX, *maxY, *speed;
        bool dance;
    };
    // Fields follow Case: start x and y indexes and speed y index, then the texts for
    // acceleration, gust period, gust force, limits and rate, then the dance flag.
    const Case cases[3] = {{0, 0, 0, "15", "5", "3", "36", "0", "25", "30", "128", "50", true},
                           {1, 2, 1, "15", "250", "5", "20", "0", "0", "150", "0", "100", true},
                           {1, 1, 0, "150", "150", "5", "20", "50", "50", "300", "300", "500", false}};
    for (int32_t t = 0; t < 3; ++t) {
        TParticleControls c;
        c.FrameCount = 77;
        ApplyParticleTemplate(t, c);
        const Case& e = cases[t];
        EXPECT_EQ(c.StartXIndex, e.x);
        EXPECT_EQ(c.StartYIndex, e.y);
        EXPECT_EQ(c.SpeedXIndex, 0);
        EXPECT_EQ(c.SpeedYIndex, e.vy);
        // All three templates share SpeedXIndex 0 and wind direction 2, and none of them changes
        // FrameCount.
        EXPECT_EQ(c.WindDirection, 2);
        EXPECT_EQ(std::vector<std::string>({c.AccX, c.AccY, c.WindPeriod, c.WindForce, c.MinX, c.MinY, c.MaxX,
                                            c.MaxY, c.Speed}),
                  std::vector<std::string>({e.accX, e.accY, e.period, e.force, e.minX, e.minY, e.maxX, e.maxY,
                                            e.speed}))
            << t;
        EXPECT_EQ(c.RandomDance, e.dance);
        EXPECT_EQ(c.FrameCount, 77);
    }
}

// ------------------------------------------------------------- the page

namespace {

// Page is declared after Host, so it is destroyed first. The particle area is fixed at 24x16 and
// the seed at 99. The callbacks only count applies and change notices.
struct TParticlePageFixture {
    TScriptedPrompts Prompts;
    QWidget Host;
    TActionParams Params;
    int Applied = 0;
    int Changed = 0;
    std::unique_ptr<THYParticlePage> Page;

    TParticlePageFixture()
    {
        THYParticleCalls calls;
        calls.ParticleArea = [] { return Rect(0, 0, 24, 16); };
        calls.ApplyEffect = [this](bool) { ++Applied; };
        calls.ParticlesChanged = [this] { ++Changed; };
        Page = std::make_unique<THYParticlePage>(&Host, Params, calls);
        Page->Model().SeedSource = [] { return 99; };
    }
};

}  // namespace

TEST(ParticlePage, StartsOnDescentWithoutGeneratingAndRegeneratesOnChanges)
{
    TParticlePageFixture f;
    EXPECT_EQ(f.Page->cbbTemplet->currentIndex(), 0);
    EXPECT_EQ(f.Page->edtspeed->text(), QStringLiteral("50"));
    EXPECT_TRUE(f.Page->CheckBox1->isChecked());
    EXPECT_EQ(f.Page->seFrameCount->value(), 500);
    // A new page shows template 0 but has not generated or applied anything yet.
    EXPECT_TRUE(f.Params.Points.empty());
    EXPECT_EQ(f.Applied, 0);
    EXPECT_TRUE(f.Page->FTemplateReady);

    f.Page->cbbTemplet->setCurrentIndex(1);
    EXPECT_EQ(f.Page->cbb4->currentText(), QStringLiteral("sqrt"));
    EXPECT_EQ(f.Page->edtAccY->text(), QStringLiteral("250"));
    EXPECT_EQ(f.Page->cbb8->currentText(), QStringLiteral("5"));
    // Picking a template fills the controls, regenerates and applies once, yet sends no change
    // notice. Later edits to single controls do send one.
    EXPECT_EQ(f.Applied, 1);
    EXPECT_EQ(f.Changed, 0);
    EXPECT_EQ(f.Params.ActionType, 12);
    EXPECT_EQ(f.Params.Points.size(), 500u);
    EXPECT_EQ(f.Page->Model().FParticleArea, Rect(0, 0, 24, 16));

    // Frame count and particle width edits write straight into Params and regenerate.
    f.Page->seFrameCount->setValue(40);
    EXPECT_EQ(f.Params.Points.size(), 40u);
    EXPECT_EQ(f.Params.Frames, 40);
    EXPECT_EQ(f.Changed, 1);
    f.Page->se16->setValue(5);
    EXPECT_EQ(f.Params.ParticleWidth, 5);

    // A typed start: the combo's text, no item.
    f.Page->ComboBox1->setEditText(QStringLiteral("3"));
    EXPECT_EQ(f.Page->Controls().StartXIndex, -1);
    EXPECT_EQ(f.Page->Model().X0, 3);

    // Not a number: the error is shown and the particles stay.
    const auto before = f.Params.Points;
    const int applied = f.Applied;
    // The bad text brings the conversion message through the prompts. Params and the apply count
    // stay as they were.
    f.Page->edtAccX->setText(QStringLiteral("x"));
    EXPECT_EQ(f.Params.Points, before);
    EXPECT_EQ(f.Applied, applied);
    ASSERT_EQ(f.Prompts.Shown.size(), 1u);
    EXPECT_EQ(f.Prompts.Shown[0].Text, "'x' is not a valid integer value");
}

TEST(ParticlePage, PictureIsSeenOverBlackAndBecomesTheParticle)
{
    TFreshHome home;
    TParticlePageFixture f;
    QImage picture(4, 4, QImage::Format_ARGB32);
    // White at half alpha is shown over black, so the preview pixel reads red 128 and alpha 255.
    picture.fill(qRgba(255, 255, 255, 128));
    const std::string png = home.Dir() + "/dot.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
    f.Prompts.FileAnswers.push_back(std::vector<std::string>{png});
    f.Page->btn15->click();
    EXPECT_EQ(f.Params.ParticleFile, png);
    EXPECT_EQ(f.Prompts.FileDialogs.back().InitialDir, f.Page->FParticleDir);
    const QImage shown = f.Page->img1->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(qRed(shown.pixel(1, 1)), 128);
    EXPECT_EQ(qAlpha(shown.pixel(1, 1)), 255);
    EXPECT_EQ(f.Applied, 1);

    const std::string junk = home.Dir() + "/junk.png";
    // Plain text named .png is refused with the not-a-PNG message, and ParticleFile keeps the
    // earlier picture.
    std::ofstream(junk) << "not a picture";
    f.Prompts.FileAnswers.push_back(std::vector<std::string>{junk});
    f.Page->btn15->click();
    EXPECT_EQ(f.Params.ParticleFile, png);
    ASSERT_EQ(f.Prompts.Shown.size(), 1u);
    EXPECT_EQ(f.Prompts.Shown[0].Text, Format(LangStr(SPngNotPng), {junk}));

    // A PNG cut short is told as such, the file named.
    const std::string cut = home.Dir() + "/cut.png";
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The 64x64 picture of varying pixels is saved to memory, and only the first half of its
        // bytes is written out. This gives a PNG that ends early.
        QImage big(64, 64, QImage::Format_ARGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                big.setPixel(x, y, qRgba(x * 4, y * 4, (x * y) & 0xFF, 200));
        ASSERT_TRUE(big.save(&buffer, "PNG"));
        std::ofstream(cut, std::ios::binary).write(bytes.constData(), bytes.size() / 2);
    }
    f.Prompts.FileAnswers.push_back(std::vector<std::string>{cut});
    f.Page->btn15->click();
    EXPECT_EQ(f.Params.ParticleFile, png);
    ASSERT_EQ(f.Prompts.Shown.size(), 2u);
    EXPECT_EQ(f.Prompts.Shown[1].Text, Format(LangStr(SPngCutShort), {cut}));

    // ".png" inside the name of a JPEG picture: the page reads it as the
    // particle effect does, as a JPEG.
    const std::string jpeg = home.Dir() + "/dot.png.jpg";
    ASSERT_TRUE(picture.save(QString::fromStdString(jpeg), "JPEG"));
    f.Prompts.FileAnswers.push_back(std::vector<std::string>{jpeg});
    f.Page->btn15->click();
    // The JPEG is taken with no new message. If one does appear, the stream prints it.
    EXPECT_EQ(f.Prompts.Shown.size(), 2u) << f.Prompts.Shown.back().Text;
    EXPECT_EQ(f.Params.ParticleFile, jpeg);
}

// Under a real display, GLIMORA_SHOT_PARTICLES=<file.png> saves the page as a picture.
TEST(ParticlePage, Screenshot)
{
    // The test is skipped unless the variable names an output file. The host is sized and shown so
    // that the grab has a real layout.
    const char* shot = std::getenv("GLIMORA_SHOT_PARTICLES");
    if (!shot)
        GTEST_SKIP() << "GLIMORA_SHOT_PARTICLES not set";
    TParticlePageFixture f;
    f.Host.resize(395, 440);
    f.Host.show();
    // GLIMORA_SHOT_QM=<file.qm> shows it in that language.
    QTranslator translator;
    if (const char* qm = std::getenv("GLIMORA_SHOT_QM"); qm && translator.load(QString::fromLocal8Bit(qm))) {
        QCoreApplication::installTranslator(&translator);
        f.Page->UpdateLanguage(true);
    }
    // The wait lets the shown window lay out and paint before it is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(f.Host.grab().save(QString::fromLocal8Bit(shot)));
    // The translator is a local, so it is taken out of the application before it goes out of
    // scope.
    QCoreApplication::removeTranslator(&translator);
}
