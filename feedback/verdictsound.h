#pragma once

#include <QString>
#include <memory>

class QSoundEffect;

enum class VerdictTone { None, Ok, Ng };

// The tone a verdict is announced with: "OK" a short high tone, "NG" a low double tone,
// anything else none.
VerdictTone ToneForVerdict(const QString &verdict);
// The tone's WAV file among the program's resources.
QString ToneResource(VerdictTone tone);

// Plays the verdict tones on the default audio output. Without an audio output it stays
// silent and says nothing: the verdict is on the screen anyway.
class VerdictSound {
public:
    VerdictSound();
    ~VerdictSound();

    void Play(VerdictTone tone);
    // Whether an output was found; asked once, at the first tone.
    bool HasOutput();

private:
    bool m_checked = false;
    bool m_hasOutput = false;
    std::unique_ptr<QSoundEffect> m_effects[2];
};
