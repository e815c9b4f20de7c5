#include "engine/ToviraAudioProcessor.h"

#include "editor/ToviraAudioProcessorEditor.h"
#include "files/DataFolder.h"

juce::AudioProcessor::BusesProperties ToviraAudioProcessor::busesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

ToviraAudioProcessor::ToviraAudioProcessor() : juce::AudioProcessor (busesProperties())
{
    engine.addStateCable (this);
    clockBuffer.ensureSize (clockBufferReserve);
    setLatencySamples (0);
    parameterCount = engine.paramValue.size();
    hostParameters = std::make_unique<HostParameters> (*this);
    // Only now that the parameters exist may the engine's host notifications reach them.
    engine.hostNotifier->setHostListener (this);
    engine.plugBank.onNamesChanged = [this]
    {
        engine.programNamesChanged = true;
        engine.hostNotifier->notifyHost();
    };

    // The arrangement bank of the last session, or the default bank. A bank file that is
    // rejected or short still leaves 64 records: the default records fill what it lacks.
    // A file that is there but cannot be read, or holds no bank, is set aside rather than
    // overwritten when this instance goes.
    juce::MemoryBlock image;
    const auto bankRead = DataFolder::readFile (arrangementBankPath(), image, arrangementFileLimit);
    if (bankRead == DataFolder::ReadResult::Read)
    {
        engine.plugBank.loadBankImage (image.getData(), (int) image.getSize());
        bankFileContent = image;
        if (engine.plugBank.bank.isEmpty() && ! image.isEmpty())
        {
            DataFolder::setAside (arrangementBankPath(), "damaged");
            bankFileContent.reset();
        }
    }
    else if (bankRead != DataFolder::ReadResult::Missing)
        DataFolder::setAside (arrangementBankPath(), "unreadable");
    const auto lastRead = DataFolder::readFile (lastArrangementPath(), arrangementFileContent, arrangementFileLimit);
    if (lastRead != DataFolder::ReadResult::Read && lastRead != DataFolder::ReadResult::Missing)
        DataFolder::setAside (lastArrangementPath(), "unreadable");
    if (engine.plugBank.bank.isEmpty())
        engine.plugBank.buildDefaultBank();
    engine.plugBank.ensureFullBank();
    getStateInformation (bankAsLoaded);

    // The names and values given while the instance was built (controller rows named after
    // the programs' parameters, the start-up programs' values, the bank's arrangement names)
    // are what a host reads once it has the instance: reporting them as changes would make it
    // read every name a second time, and take each value as an edit of the user's.
    engine.parameterNamesChanged = false;
    engine.programNamesChanged = false;
    engine.discardHostParameterPairs();

    midiSender.startSending();
    servedWithTheOutputs = std::make_unique<DeviceSeam::ServedWork> ([this] { serveWithTheOutputs(); });
}

void ToviraAudioProcessor::serveWithTheOutputs()
{
    // What the sender threads would hand to the output's queue when they next wake.
    hostParameters->sendPending();
    midiSender.deliverPending();
    if (auto* ports = engine.ports.get())
        // The throttle's flush is due on the layer's clock, which the host moves by hand.
        if (ports->isFlushScheduled() && ports->flushDueMs() <= ports->now())
            ports->flushPendingPrograms();
}

ToviraAudioProcessor::~ToviraAudioProcessor()
{
    servedWithTheOutputs.reset();
    // From here on nothing reaches the host's side from the plug-in's own message thread: a
    // report under way there ends first.
    openHostLink (false);
    // The reports still owed to the host go first: the bank and number rows of the last
    // arrangement a host selected send its programs on their way, and the ports then see
    // them out before they close.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const double until = juce::Time::getMillisecondCounterHiRes() + 500.0;
        while (hostParameters->hasReportsWaiting() && juce::Time::getMillisecondCounterHiRes() < until)
            hostParameters->reportQueuedPairs();
        hostParameters->sendPending (false);
    }
    // No host notification reaches the parameters from here on.
    engine.hostNotifier->setHostListener (nullptr);
    engine.plugBank.onNamesChanged = nullptr;
    sessionToInstrument.cancelPendingUpdate();
    sessionValuesToInstrument.stopTimer();
    namesForHostThread.stopTimer();
    // A session restored but never brought to the instrument holds nothing back any more.
    midiSender.releaseHeld (0);
    midiSender.stopSending();
    // The instrument running on this track's clock stops as the track goes.
    if (engine.ports != nullptr)
        engine.ports->transportRunsAtRemoval = wasPlaying && clockOn && engine.clockEnabled && (clockFlags & 3) == 0;

    juce::MemoryBlock arrangement;
    getCurrentProgramStateInformation (arrangement);
    DataFolder::replaceFileContentIfChanged (lastArrangementPath(), arrangement, arrangementFileContent);

    // Another instance may have saved the bank since this one read it: the arrangements this
    // instance changed go over the file's, the others stay as the other instance left them.
    // The bank file holds the bank image alone: the session belongs to the host's state.
    juce::MemoryBlock bankImage;
    engine.plugBank.appendBankImage (bankImage);
    {
        const DataFolder::FolderLock folderLock (2000);
        juce::MemoryBlock disk;
        const auto onDisk = DataFolder::readFile (arrangementBankPath(), disk, arrangementFileLimit);
        if (onDisk == DataFolder::ReadResult::Read &&
            ! disk.matches (bankFileContent.getData(), bankFileContent.getSize()))
        {
            PlugBank probe;
            if (probe.loadBankImage (disk.getData(), (int) disk.getSize()))
                bankImage = PlugBank::mergeBankImages (bankAsLoaded, bankImage, disk);
            else if (! disk.isEmpty())
                DataFolder::setAside (arrangementBankPath(), "damaged");
        }
        else if (onDisk != DataFolder::ReadResult::Read && onDisk != DataFolder::ReadResult::Missing)
            DataFolder::setAside (arrangementBankPath(), "unreadable");
        DataFolder::replaceFileContentIfChanged (arrangementBankPath(), bankImage, bankFileContent);
    }

    engine.removeStateCable (this);
}

juce::File ToviraAudioProcessor::arrangementBankPath()
{
    return DataFolder::file ("preset bank.t4816arrbank");
}
juce::File ToviraAudioProcessor::lastArrangementPath()
{
    return DataFolder::file ("preset.t4816arr");
}

bool ToviraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void ToviraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.sampleRate = std::floor (sampleRate);
    engine.sampleRateCode = sampleRateCodeFor (engine.sampleRate.load());
    engine.blockSize = maximumExpectedSamplesPerBlock;
    setLatencySamples (0);
    releaseResources();
    if (hostParameters != nullptr)
        hostParameters->noteHostThread();
    openHostLink (true);
}

void ToviraAudioProcessor::releaseResources()
{
    openHostLink (false);
    if (hostParameters != nullptr)
        hostParameters->forgetHandedOverValues();
    clockOn = engine.clockEnabled.load();
    engine.discardHostMidi();
}

juce::AudioProcessorEditor* ToviraAudioProcessor::createEditor()
{
    if (skinKeptWarm == nullptr)
        skinKeptWarm = std::make_unique<SharedSkin>();
    return new ToviraAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ToviraAudioProcessor();
}
