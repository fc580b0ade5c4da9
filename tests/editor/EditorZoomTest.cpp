// Zoom: the window's size at every level as a host sees it, the zoomed drawing, and the
// user's preference file.
#include "EditorTestHelpers.h"

namespace
{
    /** A folder of its own for the preference file, so that no test touches the user's, nor
        another's running beside it (a name of its own: a free one could be taken by both). */
    struct ScratchFolder
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("velmora-zoom-" + juce::Uuid().toString());
        juce::File file = folder.getChildFile ("prefs").getChildFile ("zoom.settings");

        ~ScratchFolder() { folder.deleteRecursively(); }
    };

    /** What a plug-in wrapper sizes its window to: the editor's bounds in its parent. */
    juce::Rectangle<int> hostedBounds (juce::Component& editor)
    {
        juce::Component wrapper;
        wrapper.addChildComponent (editor);
        const auto bounds = wrapper.getLocalArea (&editor, editor.getLocalBounds());
        wrapper.removeChildComponent (&editor);
        return bounds;
    }

    /** The editor drawn as its host's window shows it, at its zoom. */
    juce::Image hostedSnapshot (juce::Component& editor)
    {
        const auto bounds = hostedBounds (editor);
        juce::Component wrapper;
        wrapper.setSize (bounds.getWidth(), bounds.getHeight());
        wrapper.addAndMakeVisible (editor);
        auto image = wrapper.createComponentSnapshot (wrapper.getLocalBounds());
        wrapper.removeChildComponent (&editor);
        return image;
    }

    struct ZoomFixture : ::testing::Test
    {
        VelmoraDelayAudioProcessor processor;
        ScratchFolder scratch;

        std::unique_ptr<Editor> openEditor() { return std::make_unique<Editor> (processor, scratch.file); }
    };
}

TEST_F (ZoomFixture, EveryLevelOpensAtItsSizeTimesTheHostScale)
{
    struct Case { int zoom; float hostScale; int width, height; };
    const Case cases[] {
        { 100, 1.0f, 464, 562 }, { 125, 1.0f, 580, 703 }, { 150, 1.0f, 696, 843 },
        { 175, 1.0f, 812, 984 }, { 200, 1.0f, 928, 1124 },
        { 100, 1.5f, 696, 843 }, { 150, 2.0f, 1392, 1686 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.zoom << " % at host scale " << c.hostScale);
        ASSERT_TRUE (ZoomPreference (scratch.file).store (c.zoom));

        auto editor = openEditor();
        editor->setScaleFactor (c.hostScale);
        EXPECT_EQ (editor->getZoom(), c.zoom);
        EXPECT_EQ (hostedBounds (*editor), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 464, 562));   // its own pixels stay

        // A host scale that makes no window is ignored.
        for (const float bad : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
            editor->setScaleFactor (bad);
        EXPECT_EQ (hostedBounds (*editor), juce::Rectangle<int> (0, 0, c.width, c.height));
    }
}

TEST_F (ZoomFixture, DrawingAt200IsThe100DrawingScaledAndSharp)
{
    auto editor = openEditor();
    editor->timerCallback();
    const auto plain = hostedSnapshot (*editor);
    editor->setZoom (200);
    const auto zoomed = hostedSnapshot (*editor);
    ASSERT_EQ (zoomed.getWidth(), 2 * plain.getWidth());
    ASSERT_EQ (zoomed.getHeight(), 2 * plain.getHeight());

    // Each 2 x 2 block of the zoomed drawing, averaged, against its pixel at 100 %: they
    // differ only where edges and glyphs are anti-aliased at their own resolution.
    double sum = 0.0;
    int farOff = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
        {
            const auto p = plain.getPixelAt (x, y);
            const juce::Colour block[] { zoomed.getPixelAt (2 * x, 2 * y), zoomed.getPixelAt (2 * x + 1, 2 * y),
                                         zoomed.getPixelAt (2 * x, 2 * y + 1), zoomed.getPixelAt (2 * x + 1, 2 * y + 1) };
            int worst = 0;
            for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
            {
                int total = 0;
                for (const auto& c : block)
                    total += (c.*channel)();
                worst = std::max (worst, std::abs ((total + 2) / 4 - (p.*channel)()));
            }
            sum += worst;
            farOff += worst > 32 ? 1 : 0;
        }

    const int pixels = plain.getWidth() * plain.getHeight();
    EXPECT_LT (sum / pixels, 2.0);
    EXPECT_LT (farOff, pixels / 100);

    // The panels' top edge lies half a pixel into row 43 at 100 %, so that row is a blend;
    // drawn at 200 % it falls on a pixel boundary, where a bitmap scaled up would blend two rows.
    const juce::Colour background (0xff403c38), panel (0xff32302c);
    EXPECT_NE (plain.getPixelAt (100, 43), background);
    EXPECT_NE (plain.getPixelAt (100, 43), panel);
    EXPECT_EQ (zoomed.getPixelAt (200, 86), background);
    EXPECT_EQ (zoomed.getPixelAt (200, 87), panel);
}

namespace
{
    void pressOn (juce::Component& c, juce::Point<float> at, juce::ModifierKeys buttons)
    {
        const auto now = juce::Time::getCurrentTime();
        c.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), at, buttons, juce::MouseInputSource::defaultPressure,
                       juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                       juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                       &c, &c, now, at, now, 1, false });
    }

    juce::Component* openMenu() { return juce::ModalComponentManager::getInstance()->getModalComponent (0); }

    /** Keys to the open menu, as a user picking an item would press them; then the menu's
        result is delivered. */
    void pressInMenu (std::initializer_list<int> keys)
    {
        if (auto* menu = openMenu())
            for (int key : keys)
                menu->keyPressed (juce::KeyPress (key));

        for (int i = 0; i < 50 && openMenu() != nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    std::vector<std::pair<std::string, bool>> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<std::string, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (utf8 (it.getItem().text), it.getItem().isTicked);
        return items;
    }
}

TEST_F (ZoomFixture, RightClickOffersTheLevelsWithTheCurrentTicked)
{
    auto editor = openEditor();
    editor->setZoom (150);
    EXPECT_EQ (itemsOf (editor->createZoomMenu()), (std::vector<std::pair<std::string, bool>> {
        { "Zoom 100 %", false }, { "Zoom 125 %", false }, { "Zoom 150 %", true }, { "Zoom 175 %", false }, { "Zoom 200 %", false } }));

    struct Case { const char* where; juce::Point<float> at; };
    const Case cases[] { { "title band", { 232.0f, 13.0f } }, { "background between the panels", { 232.0f, 200.0f } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        pressOn (*editor, c.at, juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ (openMenu(), nullptr);

        pressOn (*editor, c.at, juce::ModifierKeys::rightButtonModifier);
        ASSERT_NE (openMenu(), nullptr);
        pressInMenu ({ juce::KeyPress::escapeKey });
        EXPECT_EQ (openMenu(), nullptr);
        EXPECT_EQ (editor->getZoom(), 150);
    }

    // The fourth item, picked from the keyboard.
    pressOn (*editor, cases[0].at, juce::ModifierKeys::rightButtonModifier);
    pressInMenu ({ juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey,
                   juce::KeyPress::returnKey });
    EXPECT_EQ (editor->getZoom(), 175);
    EXPECT_EQ (hostedBounds (*editor).getWidth(), 812);
}

TEST_F (ZoomFixture, AChosenLevelIsTheNextEditorsLevel)
{
    openEditor()->setZoom (175);
    EXPECT_EQ (openEditor()->getZoom(), 175);

    openEditor()->setZoom (137);   // no level: ignored, and nothing stored
    EXPECT_EQ (openEditor()->getZoom(), 175);
}

TEST_F (ZoomFixture, AMissingOrUnreadablePreferenceMeans100)
{
    const auto entry = [] (const char* value)
    {
        return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"editorZoom\" val=\"")
             + value + "\"/>\n</PROPERTIES>\n";
    };

    struct Case { const char* name; bool exists; std::string content; int zoom; };
    const Case cases[] {
        { "a stored level", true, entry ("150"), 150 },
        { "no file", false, {}, 100 },
        { "an empty file", true, {}, 100 },
        { "no XML", true, "\x01\x7f garbage \xff", 100 },
        { "cut short", true, entry ("150").substr (0, 60), 100 },
        { "no level", true, entry ("137"), 100 },
        { "not a whole number", true, entry ("150abc"), 100 },
        { "another entry only", true, "<PROPERTIES><VALUE name=\"other\" val=\"150\"/></PROPERTIES>", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        scratch.file.deleteFile();
        if (c.exists)
        {
            ASSERT_TRUE (scratch.file.getParentDirectory().createDirectory());
            ASSERT_TRUE (scratch.file.replaceWithData (c.content.data(), c.content.size()));
        }

        auto editor = openEditor();
        EXPECT_EQ (editor->getZoom(), c.zoom);
        EXPECT_EQ (hostedBounds (*editor).getWidth(), 464 * c.zoom / 100);
    }
}

TEST (EditorZoom, AFileThatCannotBeWrittenStillLetsTheLevelChange)
{
    // The preference's folder is taken by a plain file.
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.folder.createDirectory());
    ASSERT_TRUE (scratch.file.getParentDirectory().replaceWithText ("in the way"));

    VelmoraDelayAudioProcessor processor;
    Editor editor (processor, scratch.file);
    EXPECT_FALSE (ZoomPreference (scratch.file).store (150));
    editor.setZoom (150);
    EXPECT_EQ (editor.getZoom(), 150);
    EXPECT_EQ (hostedBounds (editor).getWidth(), 696);
}
