set client_min_messages = warning;
-- Profiles, workspaces (organizations) and their members, and the access predicates that every
-- row-level policy of the planner tables is written with. Safe to run again.

create extension if not exists pgcrypto;

create table if not exists public.profiles (
  id uuid primary key references auth.users(id) on delete cascade,
  email text,
  full_name text,
  avatar_url text,
  active_organization_id uuid,
  planner_hidden_card_sections text[],
  planner_card_section_order text[],
  signup_platform text,
  signup_version text,
  signup_platform_claimed_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- The card-section layout follows the user from device to device.
alter table public.profiles add column if not exists planner_hidden_card_sections text[];
alter table public.profiles add column if not exists planner_card_section_order text[];
alter table public.profiles drop column if exists card_section_layout;

create table if not exists public.organizations (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  owner_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.organization_members (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations(id) on delete cascade,
  user_id uuid not null references auth.users(id) on delete cascade,
  role text not null default 'viewer' check (role in ('owner', 'admin', 'manager', 'editor', 'viewer')),
  status text not null default 'active' check (status in ('active', 'invited', 'suspended', 'removed')),
  app_access jsonb not null default '{"planner": "edit"}'::jsonb,
  joined_at timestamptz default now(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (organization_id, user_id)
);

alter table public.profiles
  drop constraint if exists profiles_active_organization_id_fkey;
alter table public.profiles
  add constraint profiles_active_organization_id_fkey
  foreign key (active_organization_id) references public.organizations(id) on delete set null;

-- Keeps updated_at honest whatever the client sends.
create or replace function public.touch_updated_at() returns trigger
language plpgsql as $$
begin
  new.updated_at := now();
  return new;
end $$;

-- One rights model for every planner table. Policies ask these predicates and nothing else, so the
-- database grants exactly what the application's role rules promise:
--   read:   every active member;
--   edit:   owner and admin always; viewer never; manager and editor where the member's planner
--           access is "edit" (letter case counts);
--   delete: owner and admin always; manager where the planner access is "edit"; nobody else;
--   money:  owner and admin; a manager whose planner access is "view" sees it, "edit" changes it;
--   manage: owner and admin manage the team; an admin never manages an admin or the owner.
-- Only active members hold rights: invited, suspended and removed members hold none.
create index if not exists organization_members_user on public.organization_members (user_id);

-- The workspaces in which the caller holds a right, the one place where the rules above are written.
-- Policies put it in a scalar subquery, so a statement reads the caller's claims and memberships once,
-- not once per row. Security definer so that it reads memberships without recursing through the
-- members' own policy.
create or replace function public.caller_org_ids(capability text) returns uuid[]
language sql stable security definer set search_path = public as $$
  select coalesce(array_agg(m.organization_id), '{}')
  from public.organization_members m
  where m.user_id = (select auth.uid()) and m.status = 'active'
    and case capability
      when 'read' then true
      when 'edit' then lower(m.role) in ('owner', 'admin')
                       or (lower(m.role) <> 'viewer' and m.app_access ->> 'planner' = 'edit')
      when 'delete' then lower(m.role) in ('owner', 'admin')
                         or (lower(m.role) = 'manager' and m.app_access ->> 'planner' = 'edit')
      when 'see_money' then lower(m.role) in ('owner', 'admin')
                            or (lower(m.role) = 'manager' and m.app_access ->> 'planner' in ('view', 'edit'))
      when 'change_money' then lower(m.role) in ('owner', 'admin')
                               or (lower(m.role) = 'manager' and m.app_access ->> 'planner' = 'edit')
      when 'manage' then lower(m.role) in ('owner', 'admin')
      else false
    end
$$;

-- The caller's role in a workspace, lower-cased, or null when the caller is no active member.
create or replace function public.org_role(org uuid) returns text
language sql stable security definer set search_path = public as $$
  select lower(m.role) from public.organization_members m
  where m.organization_id = org and m.user_id = (select auth.uid()) and m.status = 'active'
$$;

create or replace function public.org_app_access(org uuid, app text) returns text
language sql stable security definer set search_path = public as $$
  select m.app_access ->> app from public.organization_members m
  where m.organization_id = org and m.user_id = (select auth.uid()) and m.status = 'active'
$$;

create or replace function public.is_org_member(org uuid) returns boolean
language sql stable as $$ select coalesce(org = any (public.caller_org_ids('read')), false) $$;

create or replace function public.can_edit_in_org(org uuid) returns boolean
language sql stable as $$ select coalesce(org = any (public.caller_org_ids('edit')), false) $$;

create or replace function public.can_delete_in_org(org uuid) returns boolean
language sql stable as $$ select coalesce(org = any (public.caller_org_ids('delete')), false) $$;

-- Sponsorship fees and payments: seeing them, or with require_edit changing them.
create or replace function public.can_see_money_in_org(org uuid, require_edit boolean) returns boolean
language sql stable as $$
  select coalesce(org = any (public.caller_org_ids(case when require_edit then 'change_money' else 'see_money' end)),
                  false)
$$;

-- Invite people, change roles, suspend and remove members, rename the workspace.
create or replace function public.can_manage_org(org uuid) returns boolean
language sql stable as $$ select coalesce(org = any (public.caller_org_ids('manage')), false) $$;

-- The policy condition of a row owned by one user (no workspace) or by a workspace, as SQL text for
-- the policy macros: the claims and memberships sit in scalar subqueries, read once per statement.
-- The prefix names the table the columns belong to ('' for the policy's own row).
create or replace function public.scoped_condition(capability text, prefix text default '') returns text
language sql immutable as $$
  select format('case when %1$sorganization_id is null then %1$suser_id = (select auth.uid()) '
                'else %1$sorganization_id = any ((select public.caller_org_ids(%2$L))::uuid[]) end', prefix, capability)
$$;

-- May the caller change or remove this member? Never their own entry and never the owner's;
-- an admin manages everyone below admin.
create or replace function public.can_manage_member(org uuid, member_user uuid, member_role text) returns boolean
language sql stable as $$
  select member_user is distinct from (select auth.uid())
     and lower(member_role) <> 'owner'
     and case public.org_role(org)
           when 'owner' then true
           when 'admin' then lower(member_role) <> 'admin'
           else false
         end
$$;

-- Rows that belong either to one user (no workspace) or to a workspace.
create or replace function public.can_read_scoped(owner uuid, org uuid) returns boolean
language sql stable as $$
  select case when org is null then owner = (select auth.uid()) else public.is_org_member(org) end
$$;

create or replace function public.can_write_scoped(owner uuid, org uuid) returns boolean
language sql stable as $$
  select case when org is null then owner = (select auth.uid()) else public.can_edit_in_org(org) end
$$;

create or replace function public.can_delete_scoped(owner uuid, org uuid) returns boolean
language sql stable as $$
  select case when org is null then owner = (select auth.uid()) else public.can_delete_in_org(org) end
$$;

create or replace function public.can_see_money_scoped(owner uuid, org uuid, require_edit boolean) returns boolean
language sql stable as $$
  select case when org is null then owner = (select auth.uid())
              else public.can_see_money_in_org(org, require_edit) end
$$;

-- True while the statement runs for a caller of the REST front rather than for the server itself or
-- for a procedure that checked its caller already (those run as the schema owner).
create or replace function public.is_request_role() returns boolean
language sql stable as $$ select current_user in ('anon', 'authenticated') $$;

-- The creator and the workspace of a row say who may see it: moving a row out of its workspace, into
-- another one, or handing it to someone else is as much as deleting it.
create or replace function public.guard_scope_change() returns trigger
language plpgsql as $$
begin
  if public.is_request_role()
     and (new.user_id is distinct from old.user_id or new.organization_id is distinct from old.organization_id)
     and not public.can_delete_scoped(old.user_id, old.organization_id) then
    raise exception 'only those who may delete this row may change its owner or workspace'
      using errcode = '42501';
  end if;
  return new;
end $$;

-- Every new user gets a profile row.
create or replace function public.handle_new_user() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  insert into public.profiles (id, email) values (new.id, new.email)
  on conflict (id) do nothing;
  return new;
end $$;

-- Replaced in place: dropping a trigger takes owning auth.users, which a hosted deployment's
-- database owner does not; adding or replacing one takes only the right to make triggers.
create or replace trigger on_auth_user_created after insert on auth.users
  for each row execute function public.handle_new_user();

-- The creator of a workspace is its owner.
create or replace function public.handle_new_organization() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  insert into public.organization_members (organization_id, user_id, role, status)
  values (new.id, new.owner_id, 'owner', 'active')
  on conflict (organization_id, user_id) do nothing;
  return new;
end $$;

drop trigger if exists on_organization_created on public.organizations;
create trigger on_organization_created after insert on public.organizations
  for each row execute function public.handle_new_organization();

drop trigger if exists profiles_touch on public.profiles;
create trigger profiles_touch before update on public.profiles
  for each row execute function public.touch_updated_at();
drop trigger if exists organizations_touch on public.organizations;
create trigger organizations_touch before update on public.organizations
  for each row execute function public.touch_updated_at();
drop trigger if exists organization_members_touch on public.organization_members;
create trigger organization_members_touch before update on public.organization_members
  for each row execute function public.touch_updated_at();

-- A profile's e-mail is the account's address, whatever the client sends, so nobody can wear a
-- teammate's address; it follows the account when the address changes.
create or replace function public.profiles_email_from_account() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  select u.email into new.email from auth.users u where u.id = new.id;
  return new;
end $$;
drop trigger if exists profiles_email_from_account on public.profiles;
create trigger profiles_email_from_account before insert or update on public.profiles
  for each row execute function public.profiles_email_from_account();

create or replace function public.handle_user_email_changed() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  update public.profiles set email = new.email where id = new.id;
  return null;
end $$;
create or replace trigger on_auth_user_email_changed after update of email on auth.users
  for each row when (new.email is distinct from old.email) execute function public.handle_user_email_changed();

-- A workspace always has exactly one owner, and only that owner hands the workspace on, to someone
-- who is an active member already: the new owner's entry becomes the owner's, the old owner's an
-- admin's. The server's own statements (no signed-in caller) may hand it on too.
create or replace function public.organizations_hand_on_ownership() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  if new.owner_id is not distinct from old.owner_id then
    return new;
  end if;
  if auth.uid() is not null and (old.owner_id <> auth.uid() or public.org_role(old.id) is distinct from 'owner') then
    raise exception 'only the owner hands on a workspace' using errcode = '42501';
  end if;
  if not exists (select 1 from public.organization_members m
                 where m.organization_id = old.id and m.user_id = new.owner_id and m.status = 'active') then
    raise exception 'a workspace goes only to one of its active members' using errcode = '23514';
  end if;
  update public.organization_members set role = 'admin'
   where organization_id = old.id and user_id = old.owner_id;
  update public.organization_members set role = 'owner'
   where organization_id = old.id and user_id = new.owner_id;
  return new;
end $$;
drop trigger if exists organizations_hand_on_ownership on public.organizations;
create trigger organizations_hand_on_ownership before update of owner_id on public.organizations
  for each row execute function public.organizations_hand_on_ownership();

-- What a caller may change in a member entry beyond what the policies see. People join only by
-- accepting their own invitation; managers invite, change roles and access, suspend and reinstate;
-- the owner's role moves only with the workspace's ownership.
create or replace function public.organization_members_guard() returns trigger
language plpgsql as $$
begin
  if not public.is_request_role() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if new.status <> 'invited' or new.role = 'owner' then
      raise exception 'members join only by accepting an invitation' using errcode = '42501';
    end if;
    new.joined_at := null;
    return new;
  end if;
  if new.organization_id <> old.organization_id or new.user_id <> old.user_id then
    raise exception 'a member entry stays with its workspace and its person' using errcode = '42501';
  end if;
  if (new.role = 'owner') is distinct from (old.role = 'owner') then
    raise exception 'the owner''s role moves only with the workspace' using errcode = '42501';
  end if;
  if old.user_id = (select auth.uid()) then
    if not (old.status = 'invited' and new.status = 'active' and new.role = old.role
            and new.app_access = old.app_access) then
      raise exception 'members only accept their own invitation' using errcode = '42501';
    end if;
    new.joined_at := now();
  elsif new.status is distinct from old.status and new.status = 'active' and old.status <> 'suspended' then
    raise exception 'members join only by accepting an invitation' using errcode = '42501';
  end if;
  return new;
end $$;
drop trigger if exists organization_members_guard on public.organization_members;
create trigger organization_members_guard before insert or update on public.organization_members
  for each row execute function public.organization_members_guard();

alter table public.profiles enable row level security;
alter table public.organizations enable row level security;
alter table public.organization_members enable row level security;

-- A profile is seen by its user and by the people sharing a workspace with them, both active.
drop policy if exists profiles_select on public.profiles;
create policy profiles_select on public.profiles for select to authenticated using (
  id = (select auth.uid())
  or exists (
    select 1 from public.organization_members m
    where m.user_id = profiles.id and m.status = 'active'
      and m.organization_id = any ((select public.caller_org_ids('read'))::uuid[])
  )
);
drop policy if exists profiles_update on public.profiles;
create policy profiles_update on public.profiles for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));

drop policy if exists organizations_select on public.organizations;
create policy organizations_select on public.organizations for select to authenticated
  using (id = any ((select public.caller_org_ids('read'))::uuid[]) or owner_id = (select auth.uid()));
drop policy if exists organizations_insert on public.organizations;
create policy organizations_insert on public.organizations for insert to authenticated
  with check (owner_id = (select auth.uid()));
drop policy if exists organizations_update on public.organizations;
create policy organizations_update on public.organizations for update to authenticated
  using (public.can_manage_org(id)) with check (public.can_manage_org(id));
drop policy if exists organizations_delete on public.organizations;
create policy organizations_delete on public.organizations for delete to authenticated
  using (public.org_role(id) = 'owner');

-- Members see each other; an invited person sees their own invitation so they can accept it.
drop policy if exists organization_members_select on public.organization_members;
create policy organization_members_select on public.organization_members for select to authenticated
  using (user_id = (select auth.uid()) or organization_id = any ((select public.caller_org_ids('read'))::uuid[]));
drop policy if exists organization_members_insert on public.organization_members;
create policy organization_members_insert on public.organization_members for insert to authenticated
  with check (public.can_manage_org(organization_id) and role <> 'owner' and status = 'invited');
drop policy if exists organization_members_update on public.organization_members;
create policy organization_members_update on public.organization_members for update to authenticated
  using (public.can_manage_member(organization_id, user_id, role)
         or (user_id = (select auth.uid()) and status = 'invited'))
  with check ((public.can_manage_org(organization_id) and user_id <> (select auth.uid()) and role <> 'owner')
              or (user_id = (select auth.uid()) and status = 'active'));
-- Managers remove those they manage; anyone but the owner may leave.
drop policy if exists organization_members_delete on public.organization_members;
create policy organization_members_delete on public.organization_members for delete to authenticated
  using (public.can_manage_member(organization_id, user_id, role)
         or (user_id = (select auth.uid()) and role <> 'owner'));

-- The platform a user first signed up from; the first claim wins.
create or replace function public.claim_signup_platform(p_platform text, p_version text default null)
returns void
language plpgsql security definer set search_path = public as $$
begin
  if auth.uid() is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  update public.profiles
     set signup_platform = p_platform,
         signup_version = p_version,
         signup_platform_claimed_at = now()
   where id = auth.uid() and signup_platform is null;
end $$;

-- Minimum and recommended builds per platform, readable before anyone signs in.
create table if not exists public.app_version_gates (
  id uuid primary key default gen_random_uuid(),
  platform text not null unique,
  minimum_build integer not null default 0,
  force_enabled boolean not null default false,
  recommended_build integer not null default 0,
  latest_version text,
  store_url text not null default '',
  update_message text,
  force_message text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
alter table public.app_version_gates enable row level security;
drop policy if exists app_version_gates_select on public.app_version_gates;
create policy app_version_gates_select on public.app_version_gates for select to anon, authenticated using (true);

-- Deleting an account takes the person's own rows with it, never a workspace's. Rows they made in a
-- workspace stay there, credited to a closed stand-in account (no address, no password, so nobody
-- signs in as it), so teammates lose nothing and no one else is named as their author. A workspace
-- the person owns goes with them only when nobody else belongs to it; otherwise its ownership must
-- be handed on first. Every table with both user_id and organization_id is covered, whichever
-- schema file made it.
create or replace function public.handle_account_deleted() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  tbl text;
  stand_in uuid;
  found_rows boolean;
begin
  if exists (select 1 from public.organizations o
             join public.organization_members m on m.organization_id = o.id
             where o.owner_id = old.id and m.user_id <> old.id and m.status <> 'removed') then
    raise exception 'hand on the workspaces this account owns before deleting it'
      using errcode = '2BP01';
  end if;
  for tbl in
    select t.table_name from information_schema.tables t
    where t.table_schema = 'public' and t.table_type = 'BASE TABLE'
      and exists (select 1 from information_schema.columns c where c.table_schema = 'public'
                  and c.table_name = t.table_name and c.column_name = 'user_id')
      and exists (select 1 from information_schema.columns c where c.table_schema = 'public'
                  and c.table_name = t.table_name and c.column_name = 'organization_id')
  loop
    execute format('select exists (select 1 from public.%I where user_id = $1 and organization_id is not null)', tbl)
      into found_rows using old.id;
    if found_rows then
      if stand_in is null then
        insert into auth.users (raw_app_meta_data) values ('{"closed_account": true}'::jsonb) returning id into stand_in;
      end if;
      execute format('update public.%I set user_id = $1 where user_id = $2 and organization_id is not null '
                     'and organization_id not in (select id from public.organizations where owner_id = $2)', tbl)
        using stand_in, old.id;
    end if;
  end loop;
  return old;
end $$;
create or replace trigger on_auth_user_deleted before delete on auth.users
  for each row execute function public.handle_account_deleted();

-- Schema set-up helpers: the planner tables share four policy shapes, an updated_at trigger and
-- a change-notice trigger; these write them once. Only ever called with this file set's own names.
create or replace function public.use_touch(tbl text) returns void
language plpgsql as $$
begin
  execute format('drop trigger if exists %I on public.%I', tbl || '_touch', tbl);
  execute format('create trigger %I before update on public.%I for each row execute function public.touch_updated_at()',
                 tbl || '_touch', tbl);
end $$;

-- Change notices for realtime subscribers; the arguments are the columns subscribers filter on.
create or replace function public.use_realtime(tbl text, variadic filter_columns text[]) returns void
language plpgsql as $$
declare
  args text := (select string_agg(quote_literal(c), ', ') from unnest(filter_columns) c);
begin
  execute format('drop trigger if exists %I on public.%I', tbl || '_realtime', tbl);
  execute format('create trigger %I after insert or update or delete on public.%I for each row execute function realtime.notify_change(%s)',
                 tbl || '_realtime', tbl, coalesce(args, ''));
end $$;

-- Rows owned by one user, or by a workspace (user_id, organization_id). Members read, those with
-- the edit right create and change, those with the delete right delete and move rows out of their
-- workspace or to another creator.
create or replace function public.use_scoped_policies(tbl text) returns void
language plpgsql as $$
begin
  execute format('alter table public.%I enable row level security', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_select', tbl);
  execute format('create policy %I on public.%I for select to authenticated using (%s)', tbl || '_select', tbl,
                 public.scoped_condition('read'));
  execute format('drop policy if exists %I on public.%I', tbl || '_insert', tbl);
  execute format('create policy %I on public.%I for insert to authenticated with check (user_id = (select auth.uid()) and %s)',
                 tbl || '_insert', tbl, public.scoped_condition('edit'));
  execute format('drop policy if exists %I on public.%I', tbl || '_update', tbl);
  execute format('create policy %I on public.%I for update to authenticated using (%s) with check (%s)', tbl || '_update', tbl,
                 public.scoped_condition('edit'), public.scoped_condition('edit'));
  execute format('drop policy if exists %I on public.%I', tbl || '_delete', tbl);
  execute format('create policy %I on public.%I for delete to authenticated using (%s)', tbl || '_delete', tbl,
                 public.scoped_condition('delete'));
  execute format('drop trigger if exists %I on public.%I', tbl || '_scope_guard', tbl);
  execute format('create trigger %I before update on public.%I for each row execute function public.guard_scope_change()',
                 tbl || '_scope_guard', tbl);
end $$;

-- The policy condition of a row that hangs off a card (card_id): the card's own scope decides.
create or replace function public.card_condition(capability text) returns text
language sql immutable as $$
  select format('exists (select 1 from public.planner_cards c where c.id = card_id and %s)',
                public.scoped_condition(capability, 'c.'))
$$;

-- Rows that hang off a card (card_id) follow the card: its readers read, its editors create and
-- change, and only those who may delete the card delete them.
create or replace function public.use_card_child_policies(tbl text) returns void
language plpgsql as $$
begin
  perform public.use_card_child_keep_policies(tbl);
  execute format('create policy %I on public.%I for delete to authenticated using (%s)', tbl || '_delete', tbl,
                 public.card_condition('delete'));
end $$;

-- As above for rows that are never deleted on their own (they go with their card).
create or replace function public.use_card_child_keep_policies(tbl text) returns void
language plpgsql as $$
begin
  execute format('alter table public.%I enable row level security', tbl);
  execute format('drop policy if exists %I on public.%I', tbl || '_select', tbl);
  execute format('create policy %I on public.%I for select to authenticated using (%s)', tbl || '_select', tbl,
                 public.card_condition('read'));
  execute format('drop policy if exists %I on public.%I', tbl || '_insert', tbl);
  execute format('create policy %I on public.%I for insert to authenticated with check (%s)', tbl || '_insert', tbl,
                 public.card_condition('edit'));
  execute format('drop policy if exists %I on public.%I', tbl || '_update', tbl);
  execute format('create policy %I on public.%I for update to authenticated using (%s) with check (%s)', tbl || '_update', tbl,
                 public.card_condition('edit'), public.card_condition('edit'));
  execute format('drop policy if exists %I on public.%I', tbl || '_delete', tbl);
end $$;
