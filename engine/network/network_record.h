// network_record.h: the connection records, the list that holds them all, and the module
// state of the network layer. Shared by the network files only.
#pragma once

#include "support/handle.h"
#include "support/ring_buffer.h"

#include "platform/net/resolver.h"
#include "platform/net/socket.h"

#include <cstdint>

struct PlatformWindow;
struct NetworkRecord;

constexpr uint32_t WM_NETWORK_EVENT = 0x505;
constexpr int32_t NETWORK_CONNECTION_SLOTS = 4096;  // slots 0-4095; 4096 is the listener
constexpr int32_t NETWORK_LISTENING_SLOT = 4096;
constexpr int32_t NETWORK_DEFAULT_MAX_MESSAGE = 16 * 1024 * 1024;
constexpr int32_t NETWORK_PREFIX_SIZE = 4;

// A turn is the time and the bytes one piece of network work may take: a frame's pump, the
// frame's HTTP steps, or one call of the program. Each moves data in calls of at most
// NETWORK_MOST_PER_CALL bytes, the first always, and stops once the turn has moved
// NETWORK_TURN_BYTES or run NETWORK_TURN_MICROSECONDS; the rest waits for the next turn, so
// that no frame stalls behind a bulk transfer.
constexpr int32_t NETWORK_MOST_PER_CALL = 256 * 1024;
constexpr int64_t NETWORK_TURN_BYTES = 1024 * 1024;
constexpr int64_t NETWORK_TURN_MICROSECONDS = 500;
// What is in flight when a connection is closed moves on in the background: the rest of an
// incoming message for this long after the close, the send queue until it has gone or has not
// moved for this long.
constexpr uint32_t NETWORK_CLOSE_GRACE_MS = 1000;

struct NetworkListNode {
    Handle handle;
    NetworkRecord* record;  // null in the sentinel
    NetworkListNode* previous;
    NetworkListNode* next;
};

struct NetworkRecord {
    int32_t inUse;            // 1 while the record is live
    int32_t error;            // 1 after an unrecoverable receive failure: closed at the next pump
    int32_t connected;        // 1 while the connection is established
    int32_t closeNoticed;     // the program has seen connected = 0
    int32_t connecting;       // 1 while the name is resolved or the connect runs (0 at accept)
    int32_t established;      // 1 once the connection was made (1 at accept)
    int32_t framed;           // length-prefixed messages, else raw
    int32_t autoClose;        // closed by the pump once the loss was noticed
    int32_t checkCounter;     // of the handle
    PlatformSocket socket;    // 0 = none
    int32_t recvRemaining;    // bytes of the incoming message still to come (0: a prefix is next)
    RingBuffer recvBuffer;    // received message bytes
    int32_t messageSize;      // length of the incoming message
    int32_t completeBytes;    // bytes of complete messages not yet taken
    RingBuffer sendBuffer;    // bytes queued for sending
    int32_t sendRemaining;    // bytes of the outgoing message still to send (its prefix value)
    int32_t prefixRemaining;  // bytes of that prefix not yet sent
    uint8_t peerAddress[4];   // IPv4, network order
    uint16_t peerPort;        // network order
    NetworkListNode node;     // membership in the list of all records
    PlatformResolveTicket resolve;  // name look-up of an outgoing connection, 0 when none
    uint16_t connectPort;           // its port, network order
    int32_t lostReported;           // already handed out as a lost connection
    uint8_t prefixBytes[NETWORK_PREFIX_SIZE];  // the part of the next length prefix received so far
    int32_t prefixHave;                        // how many bytes of it
    int32_t peerEnded;                         // a receive found the end of the peer's stream
    int32_t closing;        // closed by the program: its handle is gone, its data still moves
    uint32_t closeStartMs;  // when it was closed
    uint32_t sendIdleMs;    // since when its queue has not moved (its close, at first)
};

// The handles a program has not yet taken, oldest first.
struct NetworkHandleQueue {
    Handle handles[NETWORK_CONNECTION_SLOTS + 1];
    int32_t head;
    int32_t count;
};

struct NetworkState {
    int32_t networkReady;                       // 1 once the network is started
    PlatformWindow* networkWindow;              // receives the socket events
    int32_t windowDestroyed;                    // the network window is gone
    void* slots[NETWORK_CONNECTION_SLOTS + 1];  // records; slot 4096 is the listener
    HandleTable table;
    NetworkRecord* listeningRecord;  // slot 4096, null while not listening
    NetworkListNode sentinel;        // the list of all records
    int32_t rawMode;                 // new connections are raw
    int32_t noAutoClose;             // new connections are not closed automatically
    int32_t maxMessageSize;          // largest framed message accepted or queued
    int32_t receiving;               // RecvSocket runs
    int32_t sending;                 // SendSocket runs
    NetworkHandleQueue accepted;     // new connections not yet taken
    NetworkHandleQueue lost;         // lost connections not yet taken
    int32_t eventsWaiting;           // socket events posted to the window and not yet handled
    int32_t closingCount;            // records closed by the program that still move data
    int32_t turnDepth;               // network turns open (nested ones share the outer)
    uint64_t turnEnd;                // counter value at which the open turn ends
    int64_t turnBytes;               // bytes the open turn has moved
};

// Opens a turn unless one is open already; the turn ends with the outermost scope.
class NetworkTurnScope {
public:
    NetworkTurnScope();
    ~NetworkTurnScope();
    NetworkTurnScope(const NetworkTurnScope&) = delete;
    NetworkTurnScope& operator=(const NetworkTurnScope&) = delete;
};
// Whether the open turn may still move data, and counting what it moved.
bool NetworkTurnLeft();
void NetworkTurnMoved(int64_t bytes);

NetworkState& Network();

// The record of a valid network handle, or null.
NetworkRecord* LookupNetworkRecord(Handle handle);
// Validation with the two logged refusals of an operation (the names as they appear in the
// two log lines). Null for an invalid handle (no message), a record not in use or in error
// (logged).
NetworkRecord* CheckNetworkRecord(Handle handle, const char* notInUseName, const char* errorName);

void LinkNetworkRecord(NetworkRecord* record);
void UnlinkNetworkRecord(NetworkRecord* record);

// A new record in the lowest free connection slot, linked, with the mode settings; its
// socket is still 0. Null when no slot or no memory (logged by the caller).
NetworkRecord* CreateNetworkRecord(Handle* handleOut, int32_t framed, int32_t autoClose);
// Frees both buffers and the record, unlinks it and empties its slot.
void DestroyNetworkRecord(NetworkRecord* record);

// Checks the sockets (the readiness check posts their events), then takes the network
// window's waiting messages once. Run by the frame's pump and by the functions that report
// events (accepted and lost connections, connection state).
void PumpNetworkWindow();
// Takes the network window's waiting messages once, without checking the sockets: what the
// operations on one connection do before they look at it. Their own receives and sends keep
// the socket's readiness up to date.
void DispatchNetworkMessages();

// Makes room for n more bytes in a connection's buffer (as RingBufferReserve). A buffer that
// must grow grows by at least what it holds as well, so that a stream of messages arriving or
// queued a piece at a time is not copied again for every piece.
int32_t ReserveNetworkBuffer(RingBuffer* buffer, int32_t n);

void PushNetworkHandle(NetworkHandleQueue* queue, Handle handle);
Handle TakeNetworkHandle(NetworkHandleQueue* queue);

// The engine operations behind the public functions.
int32_t RecvSocket(Handle handle);
int32_t SendSocket(Handle handle);
int32_t AcceptNetWork();
int32_t GetNetWorkAcceptStateInternal(Handle handle);
int32_t NetWorkRecvInternal(Handle handle, void* buffer, int32_t size);
int32_t NetWorkRecvToPeekInternal(Handle handle, void* buffer, int32_t size);
int32_t NetWorkSendInternal(Handle handle, const void* data, int32_t length);
int32_t GetNetWorkDataLengthInternal(Handle handle);
int32_t RecvTextLine(Handle handle, char* lineOut);
// Closes a connection. The handle is invalid at once; what is still in flight (the rest of an
// incoming message, the send queue) moves on in the background, by the pump, within
// NETWORK_CLOSE_GRACE_MS, and then the socket is closed.
int32_t CloseConnection(Handle handle);
// Moves closing connections on and closes those that are done or out of time.
void AdvanceClosings();
// Receiving and sending on a record (the operations behind RecvSocket and SendSocket, which
// also serve closing records, whose handles are gone).
int32_t ReceiveFramed(NetworkRecord* r);
int32_t SendFramed(NetworkRecord* r);
intptr_t DispatchSocketEvent(intptr_t lParam, uintptr_t wParam);
void CloseFinishedConnections();
void AdvanceConnects();

// Start-up and the ways in that the engine offers programs.
int32_t InitNetwork();
Handle ConnectNetWorkInternal(const char* host, int32_t port, int32_t framed, int32_t autoClose);
int32_t StartListenNetWorkInternal(int32_t port);
int32_t StopListenNetWorkInternal();
