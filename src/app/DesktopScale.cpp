#include "DesktopScale.h"

#include "MainWindow.h"

#include <X11/Xlib.h>

namespace
{
    constexpr double dotsPerInchAtOne = 96.0;
    constexpr double largestScale = 4.0;
    constexpr double smallestFittedScale = 0.5;
    constexpr double fittedScaleStep = 0.05;

    // What a window manager adds around a window, at a scale of one: its
    // title bar and borders (decorations grow with the desktop's scale).
    constexpr double frameWidth = 8.0, frameHeight = 40.0;

    // "Xft.dpi:\t192" in the resources, as xrdb writes them; 0 without one.
    double xftDpi (const juce::String& resources)
    {
        for (auto& line : juce::StringArray::fromLines (resources))
        {
            const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();

            if (name == "Xft.dpi" && line.containsChar (':'))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();
        }

        return 0.0;
    }
}

double DesktopScale::fromSettings (const juce::String& gdkScale, const juce::String& xResources)
{
    double scale = 1.0;
    const auto windowScale = gdkScale.trim();

    if (windowScale.containsOnly ("0123456789") && windowScale.getIntValue() >= 1)
        scale = windowScale.getIntValue();
    else if (const auto dpi = xftDpi (xResources); dpi > 0.0)
        scale = dpi / dotsPerInchAtOne;

    return juce::jlimit (1.0, largestScale, scale);
}

juce::String DesktopScale::readXResources()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::String resources;

    if (auto* text = XResourceManagerString (display))
        resources = juce::String::fromUTF8 (text);

    XCloseDisplay (display);
    return resources;
}

double DesktopScale::fitToWorkArea (double scale, juce::Rectangle<double> area)
{
    const auto fits = juce::jmin (area.getWidth() / (MainWindow::windowWidth + frameWidth),
                                  area.getHeight() / (MainWindow::windowHeight + frameHeight));

    if (scale <= fits)
        return scale;

    // A little under the exact fit, so that rounding leaves no pixel out.
    const auto stepped = std::floor (fits / fittedScaleStep + 1.0e-9) * fittedScaleStep;
    return juce::jmax (smallestFittedScale, stepped);
}

float DesktopScale::apply()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto wanted = fromSettings (juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {}), readXResources());

    // What the framework found for the main display by itself, without any
    // global factor of ours, and the display's work area in its pixels.
    double found = 1.0;
    juce::Rectangle<double> workArea;

    if (auto* display = desktop.getDisplays().getPrimaryDisplay(); display != nullptr && display->scale > 0.0)
    {
        found = display->scale / desktop.getGlobalScaleFactor();
        workArea = display->userArea.toDouble() * display->scale;
    }

    auto scale = juce::jmax (wanted, found);

    if (! workArea.isEmpty())
        scale = fitToWorkArea (scale, workArea);

    const auto factor = (float) (scale / found);

    if (factor != desktop.getGlobalScaleFactor())
        desktop.setGlobalScaleFactor (factor);

    return factor;
}
