// A PostgreSQL cluster of the tests' own, so that nothing needs to run beforehand: initdb
// in a new folder under /tmp, run as an unprivileged user when the tests run as root (the
// server refuses root), listening only on a Unix socket in that folder; stopped and
// removed with the object. One per test program: its tests use databases of their own.
//
// The administrator role "quellar_admin" logs in without a password; roles made with
// MakeRole log in with theirs ("scram-sha-256"), so a test can see a login refused.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <netinet/in.h>
#include <pqxx/pqxx>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class TPgCluster {
public:
    // Fast: without flushes to disk, for tests; the benchmark keeps them and gives the
    // server the buffers a team's server would have.
    explicit TPgCluster(bool Fast = true) {
        Bin = FindBin();
        std::string Pattern = "/tmp/quellar-pg-XXXXXX";
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("no folder for the test cluster");
        Folder = Pattern;
        Port = FreePort();
        if (::geteuid() == 0) {
            const passwd* User = ::getpwnam("postgres");
            if (!User)
                User = ::getpwnam("nobody");
            if (!User)
                throw std::runtime_error("no unprivileged user to run the test cluster");
            Uid = User->pw_uid;
            Gid = User->pw_gid;
            if (::chown(Folder.c_str(), Uid, Gid) != 0)
                throw std::runtime_error("cannot hand the test cluster's folder over");
        }
        Run({Bin + "/initdb", "-D", Folder + "/data", "-U", "quellar_admin", "-A", "trust", "-E",
             "UTF8", "--locale=C", "--no-sync"});
        WriteHba();
        std::string Options = "-c listen_addresses='' -k " + Folder + " -p " +
                              std::to_string(Port) + " -c max_connections=40";
        if (Fast)
            Options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
        else
            Options += " -c shared_buffers=1GB"; // as a server that holds a team's cache
        Run({Bin + "/pg_ctl", "-D", Folder + "/data", "-l", Folder + "/log", "-w", "-t", "60", "-o",
             Options, "start"});
        Running = true;
    }
    ~TPgCluster() {
        if (Running)
            Stop();
        std::error_code Ignored;
        std::filesystem::remove_all(Folder, Ignored);
    }
    TPgCluster(const TPgCluster&) = delete;
    TPgCluster& operator=(const TPgCluster&) = delete;

    // The URI of Database as Role (the administrator when empty).
    std::string Uri(const std::string& Database, const std::string& Role = "quellar_admin") const {
        return "postgresql:///" + Database + "?host=" + Folder + "&port=" + std::to_string(Port) +
               "&user=" + Role;
    }
    // Runs Statement as the administrator in Database.
    void Sql(const std::string& Statement, const std::string& Database = "postgres") const {
        pqxx::connection Link(Uri(Database));
        pqxx::nontransaction Work(Link);
        Work.exec(Statement);
    }
    // A new empty database.
    std::string MakeDatabase(const std::string& Name) const {
        Sql("CREATE DATABASE " + Name);
        return Name;
    }
    void MakeRole(const std::string& Name, const std::string& Password) const {
        Sql("CREATE ROLE " + Name + " LOGIN PASSWORD '" + Password + "'");
    }
    void Stop() {
        Run({Bin + "/pg_ctl", "-D", Folder + "/data", "-m", "immediate", "-w", "stop"});
        Running = false;
    }
    const std::string& SocketFolder() const { return Folder; }
    int PortNumber() const { return Port; }

private:
    static std::string FindBin() {
        glob_t Found{};
        std::string Bin;
        if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &Found) == 0 &&
            Found.gl_pathc > 0)
            Bin = std::filesystem::path(Found.gl_pathv[Found.gl_pathc - 1]).parent_path();
        ::globfree(&Found);
        if (Bin.empty())
            throw std::runtime_error("PostgreSQL's server programs are not installed");
        return Bin;
    }
    // The socket lies in a folder of its own, so any port would do; a free one keeps the
    // number from meaning another server to a reader of the log.
    static int FreePort() {
        const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Size = sizeof Address;
        int Port = 54321;
        if (Socket >= 0 && ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), Size) == 0 &&
            ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size) == 0)
            Port = ntohs(Address.sin_port);
        if (Socket >= 0)
            ::close(Socket);
        return Port;
    }
    void WriteHba() const {
        const std::string Name = Folder + "/data/pg_hba.conf";
        std::ofstream Hba(Name, std::ios::trunc);
        Hba << "local all quellar_admin trust\n"
            << "local all all scram-sha-256\n";
        if (!Hba)
            throw std::runtime_error("cannot write " + Name);
    }
    // Runs a server program as the cluster's user, its output into the cluster's log.
    void Run(const std::vector<std::string>& Args) const {
        // Everything the child needs is made before the fork: it only calls what is safe
        // in a copy of a process that may have threads.
        const std::string Log = Folder + "/setup.log";
        std::vector<char*> Argv;
        for (const std::string& Arg : Args)
            Argv.push_back(const_cast<char*>(Arg.c_str()));
        Argv.push_back(nullptr);
        const pid_t Child = ::fork();
        if (Child < 0)
            throw std::runtime_error("cannot start " + Args[0]);
        if (Child == 0) {
            if (Uid != 0 && (::setgid(Gid) != 0 || ::setuid(Uid) != 0))
                ::_exit(126);
            const int Out = ::open(Log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (Out >= 0) {
                ::dup2(Out, 1);
                ::dup2(Out, 2);
            }
            ::execv(Argv[0], Argv.data());
            ::_exit(127);
        }
        int Status = 0;
        while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
            std::ifstream Log(Folder + "/setup.log");
            const std::string Text((std::istreambuf_iterator<char>(Log)),
                                   std::istreambuf_iterator<char>());
            throw std::runtime_error(Args[0] + " failed: " + Text);
        }
    }

    std::string Bin;
    std::string Folder;
    int Port = 0;
    uid_t Uid = 0;
    gid_t Gid = 0;
    bool Running = false;
};
