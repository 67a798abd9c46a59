#pragma once

#include <QString>

// The frame's Office menu bar and toolbar switches, kept in Config.ini (section
// System, keys OfficeMenu and OfficeBar). 1 shows, any other value hides.
class OfficeSettings {
public:
    explicit OfficeSettings(QString configFile);

    // Reads both values; a missing or non-numeric value takes its default.
    void load();
    int menu() const { return m_menu; }
    int bar() const { return m_bar; }
    // Who tracked changes and comments are written by (key Author); empty when not set.
    const QString& author() const { return m_author; }
    // Each change is written to the file at once.
    void setMenu(int value);
    void setBar(int value);

private:
    void write(const QString& key, int value);

    QString m_file;
    int m_menu = 0;
    int m_bar = 0;
    QString m_author;
};
