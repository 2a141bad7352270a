#include "player.h"

#include "limiter.h"
#include "sequencer.h"
#include "smfsong.h"
#include "soundfont.h"

#include "common/filehelp.h"
#include "platform/folders.h"

#include <SDL.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <iconv.h>

namespace ndm {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBufferFrames = 1024;

bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t more;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if ((c & 0xF0) == 0xE0)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        if (i + more >= s.size() && more > 0)
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

// A path in code page 932 as native UTF-8, or empty when it is not valid
// CP932. (The converter is opened for each call: a thread-local one would
// keep this library in memory until the calling thread ends.)
std::string Cp932PathToUtf8(const std::string& path)
{
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out(path.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(path.data());
    size_t inLeft = path.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t r = ::iconv(cd, &in, &inLeft, &dst, &outLeft);
    ::iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0)
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

// The path as the user can read it in a message.
std::string Printable(const std::string& path)
{
    if (IsValidUtf8(path))
        return path;
    const std::string converted = Cp932PathToUtf8(path);
    if (!converted.empty())
        return converted;
    std::string ascii = path;
    for (char& c : ascii)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return ascii;
}

// The whole file, or empty with a reason.
std::string ReadInput(const std::string& path, std::string& error)
{
    std::string native = path;
    if (!platform::FileExists(native) && !IsValidUtf8(native)) {
        const std::string converted = Cp932PathToUtf8(native);
        if (!converted.empty() && platform::FileExists(converted))
            native = converted;
    }
    if (path.empty() || !platform::FileExists(native)) {
        error = "no such file: " + Printable(path);
        return {};
    }
    size_t size = 0;
    char* data = common::ReadWholeFile(native.c_str(), &size);
    if (!data) {
        error = "cannot read " + Printable(native) + " (unreadable, empty or too large)";
        return {};
    }
    std::string bytes(data, size);
    common::FreeBlock(data);
    return bytes;
}

bool IsWave(const std::string& bytes)
{
    return bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0;
}

// The audio subsystem, held once by every player. SDL stays out of the
// host's signals, and is shut down wholly when nothing else uses it, so that
// unloading this library leaves nothing behind.
class SdlAudio {
public:
    bool acquire(std::string& error)
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("no audio output: ") + SDL_GetError();
            SDL_ClearError();
            if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
                SDL_Quit();
            return false;
        }
        held_ = true;
        return true;
    }
    ~SdlAudio()
    {
        if (!held_)
            return;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }

private:
    bool held_ = false;
};

// An open output device; closing it waits for its audio thread to finish.
class Device {
public:
    ~Device() { close(); }
    bool open(SDL_AudioSpec want, int allowedChanges, SDL_AudioSpec& have, std::string& error)
    {
        id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowedChanges);
        if (id_ == 0) {
            error = std::string("cannot open the audio device: ") + SDL_GetError();
            SDL_ClearError();
            return false;
        }
        return true;
    }
    void close()
    {
        if (id_)
            SDL_CloseAudioDevice(id_);
        id_ = 0;
    }
    void run() { SDL_PauseAudioDevice(id_, 0); }
    void lock() { SDL_LockAudioDevice(id_); }
    void unlock() { SDL_UnlockAudioDevice(id_); }

private:
    SDL_AudioDeviceID id_ = 0;
};

// The synthesizer and what it brings along stay in memory when this library
// is unloaded: its instrument-file layer registers its types with GLib's
// type system, which lives for the whole process, so a second copy loaded
// after an unload waits forever on the first one's registrations; the
// OpenMP runtime's thread keys and pool would outlive it as well. Pinning
// the copy already loaded for us (by its own absolute path) keeps every
// later Init safe and quick. Returns that library's handle for dlsym, to be
// closed by the caller, or null.
void* PinnedSynthesizerLibrary()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&new_fluid_synth), &info) || !info.dli_fname || info.dli_fname[0] != '/')
        return nullptr;
    return ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// While it lives, OpenMP parallel regions started on this thread run on this
// thread alone. The synthesizer reads a SoundFont's samples in parallel when
// it was built with OpenMP; reading them here leaves no pool of idle threads
// in the host. The runtime is looked up through the synthesizer, which
// brings it along; without it there is nothing to do.
class OpenMpOnThisThread {
public:
    OpenMpOnThisThread() : module_(PinnedSynthesizerLibrary())
    {
        if (!module_)
            return;
        get_ = reinterpret_cast<int (*)()>(::dlsym(module_, "omp_get_max_threads"));
        set_ = reinterpret_cast<void (*)(int)>(::dlsym(module_, "omp_set_num_threads"));
        if (get_ && set_) {
            saved_ = get_();
            set_(1);
        }
    }
    ~OpenMpOnThisThread()
    {
        if (get_ && set_)
            set_(saved_);
        if (module_)
            ::dlclose(module_);
    }
    OpenMpOnThisThread(const OpenMpOnThisThread&) = delete;
    OpenMpOnThisThread& operator=(const OpenMpOnThisThread&) = delete;

private:
    void* module_;
    int (*get_)() = nullptr;
    void (*set_)(int) = nullptr;
    int saved_ = 1;
};

class FluidSink : public MidiSink {
public:
    ~FluidSink() override
    {
        if (synth_)
            delete_fluid_synth(synth_);
        if (settings_)
            delete_fluid_settings(settings_);
    }
    bool create(int sampleRate, const std::string& soundFont, std::string& error)
    {
        // The synthesizer's own chatter stays quiet; its warnings and errors go to stderr.
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        settings_ = new_fluid_settings();
        if (!settings_) {
            error = "cannot create the synthesizer";
            return false;
        }
        fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
        fluid_settings_setnum(settings_, "synth.gain", 0.5);
        synth_ = new_fluid_synth(settings_);
        if (!synth_) {
            error = "cannot create the synthesizer";
            return false;
        }
        int loaded;
        {
            OpenMpOnThisThread single;
            loaded = fluid_synth_sfload(synth_, soundFont.c_str(), 1);
        }
        if (loaded == FLUID_FAILED) {
            error = "cannot load the SoundFont " + soundFont;
            return false;
        }
        return true;
    }

    void channelMessage(uint8_t status, uint8_t d1, uint8_t d2) override
    {
        const int ch = status & 0x0F;
        switch (status & 0xF0) {
        case 0x80: fluid_synth_noteoff(synth_, ch, d1); break;
        case 0x90: d2 ? fluid_synth_noteon(synth_, ch, d1, d2) : fluid_synth_noteoff(synth_, ch, d1); break;
        case 0xA0: fluid_synth_key_pressure(synth_, ch, d1, d2); break;
        case 0xB0: fluid_synth_cc(synth_, ch, d1, d2); break;
        case 0xC0: fluid_synth_program_change(synth_, ch, d1); break;
        case 0xD0: fluid_synth_channel_pressure(synth_, ch, d1); break;
        case 0xE0: fluid_synth_pitch_bend(synth_, ch, d1 | (d2 << 7)); break;
        default: break;
        }
    }
    void sysex(const uint8_t* data, size_t length) override
    {
        fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data), static_cast<int>(length), nullptr, nullptr,
                          nullptr, 0);
    }
    void reset() override { fluid_synth_system_reset(synth_); }
    void render(float* stereo, int frames) override
    {
        fluid_synth_write_float(synth_, frames, stereo, 0, 2, stereo, 1, 2);
    }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
};

class MidiPlayer : public Player {
public:
    bool open(const std::string& bytes, std::string& error)
    {
        if (!ReadSmf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), song_, error))
            return false;
        const std::string soundFont = FindSoundFont(std::getenv("SVX_SOUNDFONT"), kSoundFontFolder, error);
        if (soundFont.empty())
            return false;
        if (!audio_.acquire(error))
            return false;
        SDL_AudioSpec want{};
        want.freq = kSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kBufferFrames;
        want.callback = &MidiPlayer::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        if (!device_.open(want, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, have, error))
            return false;
        if (!sink_.create(have.freq, soundFont, error))
            return false;
        sequencer_ = std::make_unique<Sequencer>(song_, sink_, have.freq);
        limiter_ = Limiter(have.freq);
        return true;
    }
    ~MidiPlayer() override { device_.close(); }

    bool isMidi() const override { return true; }
    void play(int32_t startQuarter) override
    {
        device_.lock();
        sequencer_->start(startQuarter);
        device_.unlock();
        device_.run();
    }
    int32_t position() const override { return sequencer_->quarter(); }
    bool changeTempo(float ratio) override
    {
        device_.lock();
        const bool ok = sequencer_->setRatio(ratio);
        device_.unlock();
        return ok;
    }

private:
    static void callback(void* self, Uint8* stream, int len)
    {
        auto* p = static_cast<MidiPlayer*>(self);
        float* stereo = reinterpret_cast<float*>(stream);
        const int frames = len / static_cast<int>(2 * sizeof(float));
        p->sequencer_->render(stereo, frames);
        // Many loud voices add up past full scale; the device gets no more.
        p->limiter_.process(stereo, frames);
    }

    // Members are destroyed bottom-up: the device (and its thread) goes
    // first, the synthesizer after it, SDL last.
    SdlAudio audio_;
    Song song_;
    FluidSink sink_;
    std::unique_ptr<Sequencer> sequencer_;
    Limiter limiter_{kSampleRate};
    mutable Device device_;
};

class WavePlayer : public Player {
public:
    ~WavePlayer() override
    {
        device_.close();
        if (samples_)
            SDL_FreeWAV(samples_);
    }
    bool open(const std::string& bytes, std::string& error)
    {
        if (!audio_.acquire(error))
            return false;
        SDL_AudioSpec spec{};
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &samples_, &length_)) {
            error = std::string("cannot read the wave file: ") + SDL_GetError();
            SDL_ClearError();
            samples_ = nullptr;
            return false;
        }
        frameBytes_ = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
        rate_ = spec.freq;
        if (frameBytes_ <= 0 || rate_ <= 0) {
            error = "the wave file's format is broken";
            return false;
        }
        spec.samples = kBufferFrames;
        spec.callback = &WavePlayer::callback;
        spec.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts the file's own format for the device.
        if (!device_.open(spec, 0, have, error))
            return false;
        silence_ = have.silence;
        return true;
    }

    bool isMidi() const override { return false; }
    void play(int32_t) override
    {
        device_.lock();
        played_.store(0);
        playing_ = true;
        device_.unlock();
        device_.run();
    }
    int32_t position() const override
    {
        const uint64_t frames = played_.load() / static_cast<uint64_t>(frameBytes_);
        return static_cast<int32_t>(frames * 1000 / static_cast<uint64_t>(rate_));
    }
    bool changeTempo(float) override { return false; }

private:
    static void callback(void* self, Uint8* stream, int len)
    {
        auto* p = static_cast<WavePlayer*>(self);
        const uint64_t at = p->played_.load();
        uint64_t n = 0;
        if (p->playing_ && at < p->length_)
            n = std::min<uint64_t>(p->length_ - at, static_cast<uint64_t>(len));
        if (n)
            std::memcpy(stream, p->samples_ + at, n);
        std::memset(stream + n, p->silence_, static_cast<size_t>(len) - n);
        p->played_.store(at + n);
    }

    SdlAudio audio_;
    Uint8* samples_ = nullptr;
    Uint32 length_ = 0;
    int frameBytes_ = 0;
    int rate_ = 0;
    Uint8 silence_ = 0;
    bool playing_ = false;
    std::atomic<uint64_t> played_{0};
    mutable Device device_;
};

} // namespace

std::unique_ptr<Player> OpenPlayer(const std::string& path, std::string& error)
{
    if (void* synthesizer = PinnedSynthesizerLibrary())
        ::dlclose(synthesizer);
    const std::string bytes = ReadInput(path, error);
    if (bytes.empty())
        return nullptr;
    if (IsWave(bytes)) {
        auto p = std::make_unique<WavePlayer>();
        if (!p->open(bytes, error))
            return nullptr;
        return p;
    }
    auto p = std::make_unique<MidiPlayer>();
    if (!p->open(bytes, error))
        return nullptr;
    return p;
}

} // namespace ndm
