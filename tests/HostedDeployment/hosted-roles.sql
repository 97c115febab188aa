-- The cluster-wide half of what a hosted deployment has before the planner's schema arrives: its
-- request roles and the database owner that deployments log in as (no superuser).
CREATE ROLE anon NOLOGIN NOINHERIT;
CREATE ROLE authenticated NOLOGIN NOINHERIT;
CREATE ROLE service_role NOLOGIN NOINHERIT BYPASSRLS;
CREATE ROLE auth_admin NOLOGIN NOINHERIT;
CREATE ROLE owner_login LOGIN NOSUPERUSER CREATEROLE NOINHERIT;
GRANT anon, authenticated, service_role TO owner_login WITH ADMIN OPTION;
