#include "platform/core/SystemErrors.h"

#include <QtGlobal>

#include <cerrno>

namespace bw::io {

namespace {

struct Reason
{
    int code;
    const char* text;  // UTF-8
};

// Every reason a save, a copy or a read of a whole file can meet on a local or network disk.
constexpr Reason kReasons[] = {
    {ENOSPC, "На диске нет свободного места"},
    {EDQUOT, "Превышена дисковая квота"},
    {EFBIG, "Файл слишком велик для этого диска"},
    {EACCES, "Нет прав доступа"},
    {EPERM, "Операция не разрешена"},
    {EROFS, "Диск или папка доступны только для чтения"},
    {ENAMETOOLONG, "Слишком длинное имя файла"},
    {ENOENT, "Нет такого файла или папки"},
    {ENOTDIR, "Часть пути не является папкой"},
    {EISDIR, "На этом месте находится папка"},
    {EEXIST, "Файл уже существует"},
    {ELOOP, "Слишком много символических ссылок в пути"},
    {EIO, "Ошибка ввода-вывода"},
    {EBUSY, "Файл или устройство занято"},
    {ETXTBSY, "Файл занят другой программой"},
    {EMFILE, "Открыто слишком много файлов"},
    {ENFILE, "В системе открыто слишком много файлов"},
    {EXDEV, "Файл нельзя перенести на другой диск"},
    {ENOMEM, "Недостаточно памяти"},
    {EINTR, "Операция прервана"},
    {EAGAIN, "Ресурс временно недоступен"},
    {EMLINK, "Слишком много ссылок на файл"},
    {ENXIO, "Устройство недоступно"},
    {ENODEV, "Устройство недоступно"},
    {ESTALE, "Файл на сетевом диске больше недоступен"},
    // A network or mounted disk (a share, sshfs) whose connection is gone.
    {ENOTCONN, "Нет связи с сетевым или подключенным диском"},
    {ECONNABORTED, "Связь с сетевым диском прервана"},
    {ECONNRESET, "Связь с сетевым диском прервана"},
    {ECONNREFUSED, "Сетевой диск отказал в соединении"},
    {EHOSTDOWN, "Компьютер с сетевым диском недоступен"},
    {EHOSTUNREACH, "Компьютер с сетевым диском недоступен"},
    {ENETDOWN, "Сеть недоступна"},
    {ENETUNREACH, "Сеть недоступна"},
    {EREMOTEIO, "Ошибка ввода-вывода на сетевом диске"},
    {ENOLCK, "Файл нельзя заблокировать"},
    {ETIMEDOUT, "Истекло время ожидания"},
    {EINVAL, "Недопустимое имя файла или операция"},
    {EOPNOTSUPP, "Операция не поддерживается этим диском"},
    {EBADF, "Неверный дескриптор файла"},
    {EOVERFLOW, "Файл слишком велик"},
};

}  // namespace

QString ErrorText(int code)
{
    for (const Reason& r : kReasons)
        if (r.code == code)
            return QString::fromUtf8(r.text);
    // Anything else in the system's words, whatever language that is.
    return qt_error_string(code);
}

}  // namespace bw::io
