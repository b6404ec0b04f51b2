/*
 * Packs typed messages into a byte stream and takes them out again at the other end. The sender
 * writes header and payload as one unit; the receiver first gathers bytes with
 * window_message_read, then calls window_message_next until it returns false. The reader's buffer
 * carries an unfinished message from one read to the next.
 */
#include "frontend/window_protocol.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

// One type byte and four of length, copied by hand because a struct would be padded.
constexpr size_t HEADER = 5;

// The buffer must hold a whole header, which both callers check first. memcpy is used because the
// length starts at an odd offset.
uint32_t length_of(const std::string& b) {
    uint32_t n;
    std::memcpy(&n, b.data() + 1, sizeof n);
    return n;
}

}  // namespace

int window_message_send(int fd, uint8_t type, const void* payload, size_t length, bool dont_wait) {
    char header[HEADER];
    header[0] = static_cast<char>(type);
    uint32_t n = static_cast<uint32_t>(length);
    std::memcpy(header + 1, &n, sizeof n);
    struct iovec parts[2] = {{header, HEADER}, {const_cast<void*>(payload), length}};
    struct msghdr msg {};
    msg.msg_iov = parts;
    msg.msg_iovlen = length > 0 ? 2 : 1;
    size_t total = HEADER + length, sent = 0;
    // A small message given up when the socket is full must not be half sent.
    int flags = MSG_NOSIGNAL | (dont_wait ? MSG_DONTWAIT : 0);
    while (sent < total) {
        ssize_t r = sendmsg(fd, &msg, flags);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        sent += static_cast<size_t>(r);
        // Once a part is out the rest has to follow, or the other end would take the next message
        // for this one's payload.
        flags &= ~MSG_DONTWAIT;
        size_t left = static_cast<size_t>(r);
        // Steps past what was taken. With a payload of 100 and 45 bytes sent, the header's 5 go
        // first, then the payload moves on by 40 and 60 remain.
        while (msg.msg_iovlen > 0 && left >= msg.msg_iov[0].iov_len) {
            left -= msg.msg_iov[0].iov_len;
            msg.msg_iov++;
            msg.msg_iovlen--;
        }
        if (msg.msg_iovlen > 0) {
            msg.msg_iov[0].iov_base = static_cast<char*>(msg.msg_iov[0].iov_base) + left;
            msg.msg_iov[0].iov_len -= left;
        }
    }
    return 0;
}

bool window_message_read(int fd, WindowMessageReader* reader) {
    char chunk[65536];
    for (;;) {
        ssize_t r = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (r > 0) {
            reader->buffer.append(chunk, static_cast<size_t>(r));
            if (reader->buffer.size() >= HEADER && length_of(reader->buffer) > WINDOW_MESSAGE_MAX) return false;
            // More than two of the largest messages are here, so the first is whole and
            // window_message_next can make room.
            if (reader->buffer.size() > 2 * (WINDOW_MESSAGE_MAX + HEADER)) return true;  // taken first
            continue;
        }
        // What came before the end stays in the buffer and can still be taken.
        if (r == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool window_message_next(WindowMessageReader* reader, uint8_t* type, std::string* payload) {
    std::string& b = reader->buffer;
    if (b.size() < HEADER) return false;
    uint32_t n = length_of(b);
    // The buffer is left as it is, and the next read adds to it.
    if (b.size() < HEADER + n) return false;
    *type = static_cast<uint8_t>(b[0]);
    payload->assign(b, HEADER, n);
    // The next message's header moves to the front, where length_of looks for it.
    b.erase(0, HEADER + n);
    return true;
}
