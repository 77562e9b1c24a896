#pragma once

// Counts the Enter key messages the main dialog's key filter sees. A press brings a
// key-down and a key-up; the action runs on the odd count, so once per press.
class EnterCounter {
public:
    // Counts one message; true when the action of the focused field is to run.
    bool Count();
    int Value() const { return m_nEnterCount; }
    void SetValue(int value) { m_nEnterCount = value; }

private:
    int m_nEnterCount = 0;
};
