#include <gtest/gtest.h>

#include "DesktopDriver.h"
#include "RunningApplication.h"
#include "app/DesktopScale.h"
#include "mainscreen/Artwork.h"
#include "mainscreen/MainWindowComponent.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

namespace
{
    // Share of the picture's opaque pixels (every 2nd each way) that the
    // capture shows in another colour.
    double mismatch (const juce::Image& shot, juce::Point<int> at, const juce::Image& picture)
    {
        int compared = 0, different = 0;

        for (int y = 0; y < picture.getHeight(); y += 2)
            for (int x = 0; x < picture.getWidth(); x += 2)
            {
                const auto expected = picture.getPixelAt (x, y);

                if (expected.getAlpha() != 255)
                    continue;

                const auto seen = shot.getPixelAt (at.x + x, at.y + y);
                ++compared;

                if (std::abs (seen.getRed() - expected.getRed()) > 12 || std::abs (seen.getGreen() - expected.getGreen()) > 12
                    || std::abs (seen.getBlue() - expected.getBlue()) > 12)
                    ++different;
            }

        return compared == 0 ? 1.0 : (double) different / compared;
    }

    // Sum of the squared brightness steps between neighbouring pixels: an
    // edge spread over two pixels has half the energy of a one-pixel step.
    double edgeEnergy (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;

        for (int y = area.getY(); y < area.getBottom() - 1; ++y)
            for (int x = area.getX(); x < area.getRight() - 1; ++x)
            {
                const auto here = image.getPixelAt (x, y).getBrightness();
                const auto across = image.getPixelAt (x + 1, y).getBrightness() - here;
                const auto down = image.getPixelAt (x, y + 1).getBrightness() - here;
                sum += across * across + down * down;
            }

        return sum;
    }

    // The application in this process, started afresh, and its window as the
    // X server shows it (menu bar and content, without the frame).
    juce::Image captureWindow (const juce::String& name, float& globalScale)
    {
        RunningApplication running;
        EXPECT_TRUE (running.waitForWindow());
        globalScale = juce::Desktop::getInstance().getGlobalScaleFactor();

        auto* window = running.window();
        const auto file = RunningApplication::artefactFolder().getChildFile (name);
        file.deleteFile();
        DesktopDriver::parkPointer();
        const auto id = DesktopDriver::windowId (*window);
        EXPECT_EQ (0, DesktopDriver::run ({ "import", "-window", id, file.getFullPathName() }));
        return juce::ImageFileFormat::loadFrom (file);
    }

    void setXResources (const juce::String& resources)
    {
        TemporaryFolder folder ("orvo-xrdb");
        const auto file = folder.getFile().getChildFile ("resources");
        file.replaceWithText (resources);
        ASSERT_EQ (0, DesktopDriver::run ({ "xrdb", "-merge", file.getFullPathName() }));
    }
}

TEST (DesktopScale, TheDesktopsSettingsGiveTheScale)
{
    struct Case { const char* gdkScale; const char* resources; double scale; };
    const Case cases[] = {
        { "",    "",                                                 1.0 },
        { "",    "Xft.dpi:\t96\n",                                   1.0 },
        { "",    "Xft.dpi:\t192\n",                                  2.0 },
        { "",    "Xft.antialias:\t1\nXft.dpi:\t144\nXft.rgba:\trgb\n", 1.5 },
        { "",    "Xft.dpi: 120",                                     1.25 },
        { "2",   "Xft.dpi:\t96\n",                                   2.0 },   // the window scale comes first
        { "1",   "Xft.dpi:\t192\n",                                  1.0 },
        { "two", "Xft.dpi:\t192\n",                                  2.0 },   // not a number: the resources
        { "0",   "",                                                 1.0 },
        { "",    "Xft.dpi:\t72\n",                                   1.0 },   // never smaller than drawn
        { "",    "Xft.dpi:\t1920\n",                                 4.0 },
        { "",    "Xft.dpix:\t192\nXterm*dpi:\t192\n",                1.0 },   // other resources
    };

    for (auto& c : cases)
        EXPECT_EQ (c.scale, DesktopScale::fromSettings (c.gdkScale, c.resources)) << c.gdkScale << " / " << c.resources;
}

// The real window on a large virtual screen, at 96 dpi and then with the
// display's Xft.dpi at 192 as a HiDPI desktop sets it.
TEST (DesktopScale, At192DpiTheWindowIsTwiceTheSizeAndSharp)
{
    ASSERT_FALSE (DesktopScale::readXResources().contains ("Xft.dpi"));   // a display of its own, at 96 dpi

    float scale96 = 0.0f, scale192 = 0.0f;
    const auto at96 = captureWindow ("window-96dpi.png", scale96);
    setXResources ("Xft.dpi:\t192\n");
    const auto at192 = captureWindow ("window-192dpi.png", scale192);
    DesktopDriver::run ({ "xrdb", "-remove" });
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    ASSERT_TRUE (at96.isValid() && at192.isValid());
    EXPECT_EQ (1.0f, scale96);
    EXPECT_EQ (2.0f, scale192);

    // At 96 dpi the window is as it always was; at 192 twice as wide and high.
    EXPECT_EQ (juce::Rectangle<int> (420, 720), at96.getBounds());
    EXPECT_EQ (juce::Rectangle<int> (840, 1440), at192.getBounds());

    // Everything is where it was: halved, the large capture is the small one.
    EXPECT_LT (mismatch (at96, {}, at192.rescaled (420, 720, juce::Graphics::highResamplingQuality)), 0.1);

    // The artwork is the double-size artwork, pixel for pixel: the Convert
    // button at (290, 379) under the 24-point menu bar.
    const Artwork convert ("Orvo_ConvertButton_Off_png");
    const juce::Point<int> convertAt (290, 24 + 379);
    EXPECT_LT (mismatch (at96, convertAt, convert.getNormalImage()), 0.02);
    EXPECT_LT (mismatch (at192, convertAt * 2, convert.getDoubleImage()), 0.02);
    const auto enlarged = convert.getNormalImage().rescaled (234, 76, juce::Graphics::highResamplingQuality);
    EXPECT_GT (mismatch (at192, convertAt * 2, enlarged), 0.1);   // what a blurred enlargement would show

    // Text is drawn at the screen's pixels, not enlarged: the heading
    // "DROP SAMPLES HERE TO CONVERT" has much sharper edges than the small
    // capture made twice as large.
    const juce::Rectangle<int> heading (16, 24 + 100, 389, 20);
    const auto blurred = at96.rescaled (840, 1440, juce::Graphics::highResamplingQuality);
    EXPECT_GT (edgeEnergy (at192, heading * 2), 1.8 * edgeEnergy (blurred, heading * 2));
}
