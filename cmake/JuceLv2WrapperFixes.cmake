# JUCE 7.0.5's LV2 wrapper, compiled from a build-tree copy with three changes that hosts
# beyond JUCE's own need:
# - The buffer-size option is read as the integer hosts send: atom:Int or atom:Long in
#   4 or 8 bytes (one host sends an atom:Int of 8 bytes, which the wrapper refused, so that
#   instantiation failed). A length outside 1 .. INT_MAX still fails it.
# - The last time:Position a host sent holds until the next one, advanced by each block
#   while the transport rolls: hosts send a position only when it changes, as the time
#   extension allows, and the wrapper forgot it after every block.
# - A position's tempo and beat count in beats of its time:beatUnit (the LV2 time
#   extension's unit), which the wrapper passed on as quarter notes: in 6/8 counted in
#   eighths the LV2 echoed at twice the VST3's delays in the same host. They are taken over
#   in quarter notes, as every other format gives them.
# - After a program or state load (values set without notifications, so that nothing is
#   recorded as automation), and whenever the host asks with patch:Get, the host is sent
#   every parameter's value, as the VST3 and VST2 wrappers tell their hosts.

function(velmora_lv2_wrapper_copy out_source)
  set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
  set(wrapper "${client}/LV2/juce_LV2_Client.cpp")
  file(READ "${wrapper}" text)

  # Each change replaces one passage, which must be there exactly once.
  macro(velmora_lv2_replace anchor replacement)
    string(FIND "${text}" "${anchor}" first)
    string(FIND "${text}" "${anchor}" last REVERSE)
    if(first LESS 0 OR NOT first EQUAL last)
      message(FATAL_ERROR "${wrapper} is not the JUCE 7.0.5 wrapper these changes were written for")
    endif()
    string(REPLACE "${anchor}" "${replacement}" text "${text}")
  endmacro()

  # Buffer-size options of either integer type and size.
  velmora_lv2_replace([=[static const LV2_Options_Option* findMatchingOption (const LV2_Options_Option* options, LV2_URID urid)
{
    for (auto option = options; option->value != nullptr; ++option)
        if (option->key == urid)
            return option;

    return nullptr;
}
]=] [=[static const LV2_Options_Option* findMatchingOption (const LV2_Options_Option* options, LV2_URID urid)
{
    for (auto option = options; option->value != nullptr; ++option)
        if (option->key == urid)
            return option;

    return nullptr;
}

/*  A buffer-size option: any number the parser reads, or an atom:Int or atom:Long of 4 or 8
    bytes. Lengths below 1 or beyond an int are none. */
static Optional<int64_t> readBlockLength (const lv2_shared::NumericAtomParser& parser, const LV2_Options_Option* option)
{
    auto length = parser.parseNumericOption<int64_t> (option);

    if (! length.hasValue() && option != nullptr
        && (option->type == parser.mLV2_ATOM__Int || option->type == parser.mLV2_ATOM__Long))
    {
        if (option->size == sizeof (int32_t))
            length = (int64_t) readUnaligned<int32_t> (option->value);
        else if (option->size == sizeof (int64_t))
            length = readUnaligned<int64_t> (option->value);
    }

    if (length.hasValue() && (*length < 1 || *length > std::numeric_limits<int>::max()))
        return {};

    return length;
}
]=])
  velmora_lv2_replace([=[const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));]=]
                      [=[const auto blockSize = readBlockLength (parser, findMatchingOption (options, blockLengthUrid));]=])

  # The last position holds, and rolls on with the transport.
  velmora_lv2_replace([=[    void invalidate() { info = nullopt; }
]=] [=[    /*  The position after a block of `frames`: where the transport rolls, its time and beat
        move on by the block at the position's tempo and speed, whole bars counted as the beat
        passes them. */
    void advance (uint32_t frames)
    {
        if (! info.hasValue() || speed == 0.0f)
            return;

        const auto seconds = (double) frames * (double) speed / sampleRate;

        if (const auto samples = info->getTimeInSamples())
        {
            const auto moved = *samples + (int64_t) std::llround ((double) frames * (double) speed);
            info->setTimeInSamples (moved);
            info->setTimeInSeconds ((double) moved / sampleRate);
        }

        const auto beat = info->getPpqPosition();
        const auto bpm = info->getBpm();

        if (! beat.hasValue() || ! bpm.hasValue())
            return;

        const auto movedBeat = *beat + seconds * *bpm / 60.0;
        info->setPpqPosition (movedBeat);

        const auto signature = info->getTimeSignature();
        const auto bar = info->getBarCount();

        if (signature.hasValue() && signature->numerator > 0 && signature->denominator > 0 && bar.hasValue())
        {
            const auto perBar = (double) signature->numerator * 4.0 / (double) signature->denominator;
            info->setBarCount (*bar + (int64_t) (std::floor (movedBeat / perBar) - std::floor (*beat / perBar)));
        }
    }
]=])
  velmora_lv2_replace([=[        info->setBpm (parser.parseNumericAtom<float> (atomBeatsPerMinute));
        info->setPpqPosition (parser.parseNumericAtom<double> (atomBeat));
        info->setIsPlaying (parser.parseNumericAtom<float> (atomSpeed).orFallback (0.0f) != 0.0f);]=]
                      [=[        // Beats of the beat unit, as quarter notes.
        const auto quarters = denominator.hasValue() && *denominator > 0 ? 4.0 / (double) *denominator : 1.0;

        if (const auto bpm = parser.parseNumericAtom<float> (atomBeatsPerMinute))
            info->setBpm ((double) *bpm * quarters);

        if (const auto beat = parser.parseNumericAtom<double> (atomBeat))
            info->setPpqPosition (*beat * quarters);

        speed = parser.parseNumericAtom<float> (atomSpeed).orFallback (0.0f);
        info->setIsPlaying (speed != 0.0f);]=])
  velmora_lv2_replace([=[    Optional<PositionInfo> info;
    double sampleRate;
]=] [=[    Optional<PositionInfo> info;
    float speed = 0.0f;   // of the last position: 0 while the transport stands
    double sampleRate;
]=])
  velmora_lv2_replace([=[        playHead.invalidate();
]=] "")
  velmora_lv2_replace([=[        ports.writeLatency (processor->getLatencySamples());]=]
                      [=[        playHead.advance (numSteps);
        ports.writeLatency (processor->getLatencySamples());]=])

  # Every parameter's value to the host after a load, and when it asks.
  velmora_lv2_replace([=[    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };
]=] [=[    /*  Every value goes to the host with the next block: after values were set without
        notifications, or when the host asks for them.
    */
    void announceAll() noexcept
    {
        for (auto* param : legacyParameters)
            stateCache.setValueAndBits ((size_t) param->getParameterIndex(), param->getValue(), newClientValue);
    }

    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };
]=])
  velmora_lv2_replace([=[    void audioProcessorChanged (AudioProcessor*, const ChangeDetails&) override {}
]=] [=[    void audioProcessorChanged (AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            announceAll();
    }
]=])
  velmora_lv2_replace([=[            patchSetHelper.processPatchSet (event, Callback { *this });
]=] [=[            patchSetHelper.processPatchSet (event, Callback { *this });

            if ((event->body.type == mLV2_ATOM__Object || event->body.type == mLV2_ATOM__Blank)
                && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == mLV2_PATCH__Get)
                parameters.announceAll();
]=])
  velmora_lv2_replace([=[    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)]=] [=[    X (LV2_PATCH__Set)
    X (LV2_PATCH__Get)
    X (LV2_ATOM__Object)
    X (LV2_ATOM__Blank)
    X (LV2_STATE__StateChanged)]=])

  set(copy_dir "${CMAKE_CURRENT_BINARY_DIR}/juce-lv2-wrapper")
  file(WRITE "${copy_dir}/juce_LV2_Client.cpp.new" "${text}")
  file(COPY_FILE "${copy_dir}/juce_LV2_Client.cpp.new" "${copy_dir}/juce_LV2_Client.cpp" ONLY_IF_DIFFERENT)
  file(REMOVE "${copy_dir}/juce_LV2_Client.cpp.new")

  set_source_files_properties("${client}/juce_audio_plugin_client_LV2.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
  set(${out_source} "${copy_dir}/juce_LV2_Client.cpp" PARENT_SCOPE)
endfunction()
