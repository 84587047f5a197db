// The serial port on Windows: the Windows serial API, used on the line's own thread, which
// may block. Overlapped handles, so that no call can hold the thread past its time-out.
#include "link/serialdevice.h"

#include <QIODevice>
#include <QMap>

#include <algorithm>
#include <cstring>

#include <windows.h>
// After windows.h.
#include <devguid.h>
#include <setupapi.h>

namespace vlm::serialdevice {

namespace {

// Errors after which the handle is of no more use: the adapter was pulled or the driver
// gave the port up. ERROR_NOT_READY is what a hung-up line gives under Wine.
bool isGoneError(DWORD e)
{
    switch (e) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
        return true;
    default:
        return false;
    }
}

class WinSerialPort : public QIODevice
{
public:
    WinSerialPort() = default;
    ~WinSerialPort() override { shut(); }

    bool openPort(const QString &path, int baud, qint64 readBufferBytes)
    {
        m_limit = std::max<qint64>(1, readBufferBytes);
        const QString device = path.startsWith(QLatin1String("\\\\.\\")) ? path : QStringLiteral("\\\\.\\") + path;
        // Share mode 0: no other program opens the port while we hold it.
        m_handle = CreateFileW(reinterpret_cast<LPCWSTR>(device.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            return false;
        m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!m_event || !GetCommState(m_handle, &dcb)) {
            shut();
            return false;
        }
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        // DTR stays off, as the devices expect; RTS on, as a port opened elsewhere has it.
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        m_dcb = dcb;
        if (!applyBaud(baud)) {
            shut();
            return false;
        }
        SetupComm(m_handle, 4096, 4096);
        PurgeComm(m_handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
        return QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    bool applyBaud(int baud)
    {
        DCB dcb = m_dcb;
        dcb.BaudRate = DWORD(baud);
        if (!SetCommState(m_handle, &dcb)) {
            failed(GetLastError());
            return false;
        }
        m_dcb = dcb;
        return true;
    }

    void purge()
    {
        if (m_handle != INVALID_HANDLE_VALUE && !PurgeComm(m_handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR))
            failed(GetLastError());
        m_rx.clear();
    }

    bool lost() const { return m_lost; }

    void shut()
    {
        if (isOpen())
            QIODevice::close();
        if (m_handle != INVALID_HANDLE_VALUE) {
            CancelIo(m_handle);
            CloseHandle(m_handle);
            m_handle = INVALID_HANDLE_VALUE;
        }
        if (m_event) {
            CloseHandle(m_event);
            m_event = nullptr;
        }
        m_rx.clear();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_rx.size() + QIODevice::bytesAvailable(); }
    qint64 bytesToWrite() const override { return 0; }
    bool waitForBytesWritten(int) override { return true; }

    bool waitForReadyRead(int msecs) override
    {
        if (!isOpen() || m_lost)
            return false;
        if (fetch(std::max(0, msecs)) > 0) {
            emit readyRead();
            return true;
        }
        return false;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_rx.isEmpty() && !m_lost)
            fetch(0);
        const qint64 n = std::min<qint64>(maxSize, m_rx.size());
        std::copy_n(m_rx.constData(), n, data);
        m_rx.remove(0, n);
        return m_lost && n == 0 ? -1 : n;
    }

    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_lost || m_handle == INVALID_HANDLE_VALUE)
            return -1;
        // Never longer than the bytes take at 300 baud, and a second more.
        const DWORD limitMs = DWORD(34 * size + 1000);
        setTimeouts({0, 0, 0, 0, limitMs});
        OVERLAPPED ov{};
        ov.hEvent = m_event;
        ResetEvent(m_event);
        DWORD written = 0;
        if (!WriteFile(m_handle, data, DWORD(size), nullptr, &ov)) {
            const DWORD e = GetLastError();
            if (e != ERROR_IO_PENDING) {
                failed(e);
                return -1;
            }
        }
        if (!finish(&ov, &written, limitMs + 500))
            return -1;
        return qint64(written);
    }

private:
    // Moves what the driver holds into our buffer; with `waitMs` > 0 waits that long for
    // the first byte when none is there. Returns the bytes moved.
    qint64 fetch(int waitMs)
    {
        const qint64 room = m_limit - m_rx.size();
        if (room <= 0 || m_handle == INVALID_HANDLE_VALUE)
            return 0;
        // Asked first: under Wine a read on a hung-up line never returns, this fails.
        COMSTAT st{};
        DWORD errors = 0;
        if (!ClearCommError(m_handle, &errors, &st)) {
            failed(GetLastError());
            return 0;
        }
        if (st.cbInQue > 0)
            return readNow(std::min<qint64>(room, st.cbInQue));
        if (waitMs <= 0)
            return 0;
        // One byte, with the wait as the read's total time-out: it returns as that byte
        // comes (a read for whatever comes first is not kept to its word under Wine).
        setTimeouts({0, 0, DWORD(waitMs), 0, 0});
        char first = 0;
        DWORD got = 0;
        OVERLAPPED ov{};
        ov.hEvent = m_event;
        ResetEvent(m_event);
        if (!ReadFile(m_handle, &first, 1, nullptr, &ov)) {
            const DWORD e = GetLastError();
            if (e != ERROR_IO_PENDING) {
                failed(e);
                return 0;
            }
        }
        if (!finish(&ov, &got, DWORD(waitMs) + 500) || got == 0)
            return 0;
        m_rx.append(first);
        qint64 moved = 1;
        if (ClearCommError(m_handle, &errors, &st) && st.cbInQue > 0)
            moved += readNow(std::min<qint64>(room - 1, st.cbInQue));
        return moved;
    }

    // Reads `count` bytes the driver already holds.
    qint64 readNow(qint64 count)
    {
        if (count <= 0)
            return 0;
        setTimeouts({MAXDWORD, 0, 0, 0, 0});
        const qint64 at = m_rx.size();
        m_rx.resize(at + count);
        DWORD got = 0;
        OVERLAPPED ov{};
        ov.hEvent = m_event;
        ResetEvent(m_event);
        bool ok = ReadFile(m_handle, m_rx.data() + at, DWORD(count), nullptr, &ov);
        if (!ok) {
            const DWORD e = GetLastError();
            ok = e == ERROR_IO_PENDING;
            if (!ok)
                failed(e);
        }
        if (!ok || !finish(&ov, &got, 500))
            got = 0;
        m_rx.resize(at + qint64(got));
        return qint64(got);
    }

    // Waits for an overlapped call; cancels it when it outlasts `limitMs`. A time-out of
    // the call itself is no error.
    bool finish(OVERLAPPED *ov, DWORD *done, DWORD limitMs)
    {
        if (WaitForSingleObject(m_event, limitMs) == WAIT_TIMEOUT)
            CancelIo(m_handle);
        if (GetOverlappedResult(m_handle, ov, done, TRUE))
            return true;
        const DWORD e = GetLastError();
        if (e != ERROR_OPERATION_ABORTED && e != ERROR_TIMEOUT && e != ERROR_SEM_TIMEOUT)
            failed(e);
        *done = 0;
        return false;
    }

    void setTimeouts(COMMTIMEOUTS t)
    {
        if (m_timeoutsSet && std::memcmp(&t, &m_timeouts, sizeof t) == 0)
            return;
        if (SetCommTimeouts(m_handle, &t)) {
            m_timeouts = t;
            m_timeoutsSet = true;
        } else {
            failed(GetLastError());
        }
    }

    void failed(DWORD e)
    {
        if (isGoneError(e))
            m_lost = true;
    }

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    HANDLE m_event = nullptr;
    DCB m_dcb{};
    COMMTIMEOUTS m_timeouts{};
    bool m_timeoutsSet = false;
    QByteArray m_rx;
    qint64 m_limit = 16 * 1024;
    bool m_lost = false;
};

WinSerialPort *port(QIODevice *device) { return static_cast<WinSerialPort *>(device); }

}  // namespace

std::unique_ptr<QIODevice> open(const QString &path, int baud, qint64 readBufferBytes)
{
    auto p = std::make_unique<WinSerialPort>();
    if (!p->openPort(path, baud, readBufferBytes))
        return nullptr;
    return p;
}

bool setBaud(QIODevice *device, int baud) { return port(device)->applyBaud(baud); }

void clear(QIODevice *device) { port(device)->purge(); }

bool gone(QIODevice *device)
{
    if (!port(device)->lost())
        return false;
    port(device)->shut();
    return true;
}

void close(QIODevice *device) { port(device)->shut(); }

void onError(QIODevice *, std::function<void()>) {}

namespace {
// "COM3" from a port's name as the registry holds it.
int comNumber(const QString &name)
{
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int n = name.mid(3).toInt(&ok);
    return ok ? n : 0;
}

// The ports the system lists as present (HARDWARE\DEVICEMAP\SERIALCOMM), by number.
QMap<int, QString> serialComm()
{
    QMap<int, QString> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameLen = 256;
        wchar_t data[256];
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, valueName, &nameLen, nullptr, &type, reinterpret_cast<BYTE *>(data), &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataBytes / sizeof(wchar_t)] = 0;
        const QString port = QString::fromWCharArray(data).trimmed();
        if (const int n = comNumber(port))
            out.insert(n, QString());
    }
    RegCloseKey(key);
    return out;
}

// What the device manager calls each present port ("USB-SERIAL CH340 (COM3)"), by number.
void addDescriptions(QMap<int, QString> *ports)
{
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t portName[64] = {};
        DWORD bytes = sizeof portName - sizeof(wchar_t);
        DWORD type = 0;
        const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(portName), &bytes) == ERROR_SUCCESS
            && type == REG_SZ;
        RegCloseKey(key);
        const int n = named ? comNumber(QString::fromWCharArray(portName)) : 0;
        if (n == 0)
            continue;
        wchar_t friendly[256] = {};
        QString text;
        if (SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE *>(friendly),
                                              sizeof friendly - sizeof(wchar_t), nullptr))
            text = QString::fromWCharArray(friendly);
        // The name already stands before the description.
        text.remove(QStringLiteral(" (COM%1)").arg(n));
        ports->insert(n, text.trimmed());
    }
    SetupDiDestroyDeviceInfoList(set);
}
}  // namespace

QList<PresentPort> presentPorts()
{
    QMap<int, QString> ports = serialComm();
    addDescriptions(&ports);
    QList<PresentPort> out;
    for (auto it = ports.cbegin(); it != ports.cend(); ++it)
        out.append({QStringLiteral("COM%1").arg(it.key()), it.value()});
    return out;
}

}  // namespace vlm::serialdevice
