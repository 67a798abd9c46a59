#pragma once

class QProcess;

// Makes a process that the test starts end with the test program: the kernel sends it
// SIGTERM when the test's thread that started it is gone, also when the test program
// ends without destructors or is killed. For a program without set-user-ID bits or file
// capabilities (those clear the signal); start it from the test's main thread.
void endsWithTest(QProcess& process);
