// The standalone player: JUCE's standalone window with a tempo of its own for the
// tempo-synchronised delays, shown in the title bar and set there or in the Options menu.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "packaging/standalone/PlayerTempo.h"

namespace
{

// Owns the tempo object that the processor reads through a raw play-head pointer, so the pointer
// has to be installed again for a new processor and cleared before this window goes.
class PlayerWindow : public juce::StandaloneFilterWindow
{
public:
    PlayerWindow (const juce::String& title, juce::PropertySet& settingsToUse)
        : StandaloneFilterWindow (title,
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  &settingsToUse, false),
          settings (settingsToUse)
    {
        // The stored tempo is read first, so that both the button text and the play-head start
        // from it.
        tempo.restoreFrom (settings);

        tempoButton.setTooltip ("The tempo the synchronised delays follow");
        tempoButton.setTriggeredOnMouseDown (true);
        tempoButton.onClick = [this] { askForTempo(); };
        // The qualified call adds the button to the window itself, beside the title bar's own
        // buttons; ResizableWindow's version of this method is not meant for that.
        Component::addAndMakeVisible (tempoButton);
        showTempo();

        useTempo();
    }

    // Members of this class are destroyed before the base destructor runs, so without these steps
    // the audio thread could still call into a destroyed tempo. Playback stops first, then the
    // pointer is cleared.
    ~PlayerWindow() override
    {
        // The tempo goes with this window, before the base stops the audio.
        pluginHolder->stopPlaying();
        if (auto* processor = getAudioProcessor())
            processor->setPlayHead (nullptr);
    }

    void resized() override
    {
        StandaloneFilterWindow::resized();
        tempoButton.setBounds (74, 6, 70, getTitleBarHeight() - 8);
    }

    // The processor holds a pointer to this same tempo object, so a change reaches it without
    // installing the play-head again.
    void setTempo (double bpm)
    {
        tempo.setBpm (bpm);
        tempo.saveTo (settings);
        showTempo();
    }

private:
    // Numbering starts at 1 because a dismissed menu reports 0. The first four values are passed
    // on to JUCE's handleMenuResult and must keep matching the numbers it expects; new items
    // belong after them.
    enum MenuItem { audioSettings = 1, saveState, loadState, resetState, tempoItem };

    // The Options button: JUCE's menu with the tempo added.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu m;
        m.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem (saveState, TRANS ("Save current state..."));
        m.addItem (loadState, TRANS ("Load a saved state..."));
        m.addSeparator();
        m.addItem (resetState, TRANS ("Reset to default state"));
        m.addSeparator();
        m.addItem (tempoItem, "Tempo (" + tempo.describe() + ")...");

        // The menu returns at once and answers later, when the window may already be gone; the
        // safe pointer then reads as null.
        juce::Component::SafePointer<PlayerWindow> window (this);
        m.showMenuAsync (juce::PopupMenu::Options(), [window] (int result)
        {
            if (window == nullptr || result == 0)
                return;
            if (result == tempoItem)
                window->askForTempo();
            else
                window->handleMenuResult (result);
            if (result == resetState)
                window->useTempo();   // the reset made a new processor
        });
    }

    // Opens the dialog without blocking; the tempo changes later, in the callback, and only after
    // OK with text that parses.
    void askForTempo()
    {
        auto* dialog = new juce::AlertWindow ("Tempo",
                                              "Beats per minute for the synchronised delays (" + juce::String ((int) PlayerTempo::slowestBpm)
                                                  + " to " + juce::String ((int) PlayerTempo::fastestBpm) + "):",
                                              juce::MessageBoxIconType::NoIcon, this);
        // The field starts with the description up to its first space, which leaves out any unit
        // after the number.
        dialog->addTextEditor ("bpm", tempo.describe().upToFirstOccurrenceOf (" ", false, false));
        dialog->addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        dialog->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

        juce::Component::SafePointer<PlayerWindow> window (this);
        juce::Component::SafePointer<juce::AlertWindow> asked (dialog);
        // The final true hands the dialog to JUCE, which deletes it once dismissed, so nothing
        // here may delete it. The callback still checks both pointers, as either component can
        // disappear first.
        dialog->enterModalState (true, juce::ModalCallbackFunction::create ([window, asked] (int result)
        {
            if (window == nullptr || asked == nullptr || result != 1)
                return;
            // An empty parse result leaves the tempo, the stored setting and the button as they
            // were.
            if (const auto bpm = PlayerTempo::parse (asked->getTextEditorContents ("bpm")))
                window->setTempo (*bpm);
        }), true);

        // Ready to type over.
        if (auto* field = dialog->getTextEditor ("bpm"))
        {
            // Comes after enterModalState, because a component can take keyboard focus only once
            // it is showing.
            field->selectAll();
            field->grabKeyboardFocus();
        }
    }

    void showTempo() { tempoButton.setButtonText (tempo.describe()); }

    // Set while no block runs, so that JUCE's player does not put its own play-head back.
    void useTempo()
    {
        if (auto* processor = getAudioProcessor())
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->setPlayHead (&tempo);
        }
    }

    // Only a reference: the settings belong to PlayerApp's properties and must outlive this
    // window.
    juce::PropertySet& settings;
    PlayerTempo tempo;
    juce::TextButton tempoButton;
};

// Holds the settings and the single window, and orders their lifetimes: storage is configured in
// the constructor, before the window asks for it, and the window is gone before the last save.
class PlayerApp : public juce::JUCEApplication
{
public:
    PlayerApp()
    {
        // Where JUCE's own standalone application keeps its settings, so that they carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    // Each launch runs as its own instance, so there is nothing to do when another one starts.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<PlayerWindow> (getApplicationName(), *properties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window goes first because closing it can still write to the settings; saving earlier
        // would miss those changes.
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // Saved before any dialog is cancelled, so the state is stored even if the quit has to
        // wait. Each retry comes through here and saves again.
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A dialog still open is closed first; the quit is asked again once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    // Declared before the window so that it is destroyed after it, even if shutdown never ran.
    juce::ApplicationProperties properties;
    std::unique_ptr<PlayerWindow> window;
};

} // namespace

// JUCE's start-up code looks this function up by name, so it stays outside the unnamed namespace.
// The caller takes ownership of the returned application.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new PlayerApp(); }
