/*
 * Maps a verdict to a tone and the tone to its WAV resource, and plays it through a sound effect
 * that is made once per tone and kept.
 */
#include "feedback/verdictsound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "judge/judgement.h"

VerdictTone ToneForVerdict(const QString &verdict)
{
    if (verdict == kVerdictOk)
        return VerdictTone::Ok;
    if (verdict == kVerdictNg)
        return VerdictTone::Ng;
    return VerdictTone::None;
}

QString ToneResource(VerdictTone tone)
{
    switch (tone) {
    case VerdictTone::Ok:
        return QStringLiteral(":/sounds/verdict-ok.wav");
    case VerdictTone::Ng:
        return QStringLiteral(":/sounds/verdict-ng.wav");
    case VerdictTone::None:
        break;
    }
    return QString();
}

VerdictSound::VerdictSound() = default;
// Defined here because the header only declares QSoundEffect, and unique_ptr needs the whole type
// to delete it.
VerdictSound::~VerdictSound() = default;

bool VerdictSound::HasOutput()
{
    if (!m_checked) {
        // The first answer stays for the life of the object, also when a device is plugged in
        // later.
        m_checked = true;
        m_hasOutput = !QMediaDevices::defaultAudioOutput().isNull();
    }
    return m_hasOutput;
}

void VerdictSound::Play(VerdictTone tone)
{
    if (tone == VerdictTone::None || !HasOutput())
        return;
    std::unique_ptr<QSoundEffect> &effect = m_effects[tone == VerdictTone::Ok ? 0 : 1];
    if (!effect) {
        // Loaded at its first use; a tone asked for while it loads plays once it is loaded.
        effect = std::make_unique<QSoundEffect>(QMediaDevices::defaultAudioOutput());
        // Turns ":/sounds/verdict-ok.wav" into "qrc:/sounds/verdict-ok.wav", the URL form of a
        // resource.
        effect->setSource(QUrl(QStringLiteral("qrc") + ToneResource(tone)));
    }
    // A verdict that follows quickly cuts off the same tone and starts it from the beginning.
    effect->stop();
    effect->play();
}
